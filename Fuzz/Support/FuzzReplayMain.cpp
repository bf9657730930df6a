// The entry of a fuzz target built without the fuzzing engine: every file named on the command
// line, and every file below every folder named, goes once through LLVMFuzzerTestOneInput, in name
// order. The ordinary test run uses it to replay the committed seed inputs under the sanitizers of
// its build. A faulty input stops the process like the fuzzer would; the last input named on
// standard error is the one. Naming nothing to replay is a failure, not an empty success.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int ArgumentCount, char** Arguments)
{
	std::vector<std::filesystem::path> Inputs;
	for (int Index = 1; Index < ArgumentCount; ++Index)
	{
		const std::filesystem::path Path(Arguments[Index]);
		std::error_code Error;
		if (std::filesystem::is_directory(Path, Error))
		{
			for (const auto& Entry : std::filesystem::recursive_directory_iterator(Path))
			{
				if (Entry.is_regular_file())
				{
					Inputs.push_back(Entry.path());
				}
			}
		}
		else if (std::filesystem::is_regular_file(Path, Error))
		{
			Inputs.push_back(Path);
		}
		else
		{
			std::fprintf(stderr, "no file or folder %s\n", Path.c_str());
			return 1;
		}
	}
	std::sort(Inputs.begin(), Inputs.end());
	if (Inputs.empty())
	{
		std::fprintf(stderr, "no inputs to replay\n");
		return 1;
	}
	for (const std::filesystem::path& Input : Inputs)
	{
		std::fprintf(stderr, "replaying %s\n", Input.c_str());
		std::ifstream Stream(Input, std::ios::binary);
		const std::string Bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
		if (!Stream.is_open() || Stream.bad())
		{
			std::fprintf(stderr, "cannot read %s\n", Input.c_str());
			return 1;
		}
		// A heap block of exactly the input's size, as the fuzzer passes it, so a read past the end
		// is caught.
		const std::unique_ptr<uint8_t[]> Data(new uint8_t[Bytes.size()]);
		std::copy(Bytes.begin(), Bytes.end(), Data.get());
		LLVMFuzzerTestOneInput(Data.get(), Bytes.size());
	}
	std::printf("replayed %zu inputs\n", Inputs.size());
	return 0;
}
