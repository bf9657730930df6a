/*
 * Gives tests text conversion, temporary folders, plain file access and a way to make chosen file
 * reads go wrong. The file helpers use the standard library rather than the engine's platform
 * file, so a disturbance in force does not touch what they read. The disturbance is a platform
 * file layer put on top of the current one: it wraps the read handles of matching files, and the
 * wrapper alters the result of Read or Size.
 */
#include "QuorvelTestSupport.h"

#include "HAL/PlatformFile.h"
#include "HAL/PlatformFileManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

std::string ToDisplay(const FString& Text)
{
	std::string Result;
	for (const TCHAR Unit : Text)
	{
		if (Unit >= 0x20 && Unit < 0x7F)
		{
			Result += static_cast<char>(Unit);
			continue;
		}
		char Buffer[16];
		std::snprintf(Buffer, sizeof(Buffer), "\\u%04X", static_cast<unsigned>(Unit));
		Result += Buffer;
	}
	return Result;
}

std::string ToUtf8(const FString& Text)
{
	const FTCHARToUTF8 Utf8(*Text, Text.Len());
	return std::string(Utf8.Get(), size_t(Utf8.Length()));
}

FScopedTempDir::FScopedTempDir()
{
	static std::atomic<int> Counter{0};
	std::random_device Random;
	// The random part separates test processes that run at the same time, and the counter
	// separates folders made within one process.
	const std::filesystem::path Folder = std::filesystem::temp_directory_path()
		/ ("quorvel-rt-" + std::to_string(Random()) + "-" + std::to_string(Counter++));
	std::filesystem::create_directories(Folder);
	Root = FString(reinterpret_cast<const UTF8CHAR*>(Folder.generic_u8string().c_str()));
}

FScopedTempDir::~FScopedTempDir()
{
	std::error_code Ignored;
	// The error_code overload reports a failed removal through Ignored instead of throwing out of
	// a destructor.
	std::filesystem::remove_all(std::filesystem::path(ToUtf8(Root)), Ignored);
}

void WriteBytes(const FString& Path, const std::vector<uint8>& Bytes)
{
	std::ofstream Out(ToUtf8(Path), std::ios::binary | std::ios::trunc);
	Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

std::vector<uint8> ReadBytes(const FString& Path)
{
	std::ifstream In(ToUtf8(Path), std::ios::binary);
	// A file that cannot be opened gives an empty vector, the same as an empty file.
	return std::vector<uint8>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListFolder(const FString& Folder)
{
	std::vector<std::string> Names;
	for (const auto& Entry : std::filesystem::directory_iterator(ToUtf8(Folder)))
	{
		Names.push_back(Entry.path().filename().string());
	}
	// Directory iteration has no specified order, so sorting is what lets tests compare the list
	// directly.
	std::sort(Names.begin(), Names.end());
	return Names;
}

namespace
{
	class FDisturbedHandle : public IFileHandle
	{
	public:
		FDisturbedHandle(IFileHandle* InInner, FScopedReadDisturbance::EMode InMode, int64 InFailAfterBytes)
			: Inner(InInner), Mode(InMode), FailAfterBytes(InFailAfterBytes)
		{
		}
		~FDisturbedHandle() override { delete Inner; }

		int64 Tell() override { return Inner->Tell(); }
		bool Seek(int64 NewPosition) override { return Inner->Seek(NewPosition); }
		bool SeekFromEnd(int64 NewPositionRelativeToEnd) override { return Inner->SeekFromEnd(NewPositionRelativeToEnd); }
		bool Read(uint8* Destination, int64 BytesToRead) override
		{
			// The limit counts bytes delivered over the handle's life, not the position, so
			// seeking back does not reset it. With a limit of 10, a first read of 6 passes and a
			// second read of 6 fails, since 12 > 10; the inner handle is not touched then and
			// Delivered stays 6.
			if (Mode == FScopedReadDisturbance::EMode::FailAfterBytes && Delivered + BytesToRead > FailAfterBytes)
			{
				return false;
			}
			if (!Inner->Read(Destination, BytesToRead))
			{
				return false;
			}
			Delivered += BytesToRead;
			if (Mode == FScopedReadDisturbance::EMode::UpperCase)
			{
				for (int64 Index = 0; Index < BytesToRead; ++Index)
				{
					if (Destination[Index] >= 'a' && Destination[Index] <= 'z')
					{
						Destination[Index] = uint8(Destination[Index] - 'a' + 'A');
					}
				}
			}
			return true;
		}
		bool Write(const uint8* Source, int64 BytesToWrite) override { return Inner->Write(Source, BytesToWrite); }
		bool Flush(const bool bFullFlush) override { return Inner->Flush(bFullFlush); }
		bool Truncate(int64 NewSize) override { return Inner->Truncate(NewSize); }
		int64 Size() override { return Mode == FScopedReadDisturbance::EMode::SizeUnknown ? -1 : Inner->Size(); }

	private:
		IFileHandle* Inner;
		FScopedReadDisturbance::EMode Mode;
		int64 FailAfterBytes;
		int64 Delivered = 0;
	};
}

class FScopedReadDisturbance::FLayer : public FPhysicalPlatformFile
{
public:
	FLayer(IPlatformFile& InLower, const FString& InSuffix, EMode InMode, int64 InFailAfterBytes)
		: Lower(&InLower), Suffix(InSuffix), Mode(InMode), FailAfterBytes(InFailAfterBytes)
	{
	}
	IPlatformFile* GetLowerLevel() override { return Lower; }
	void SetLowerLevel(IPlatformFile* NewLowerLevel) override { Lower = NewLowerLevel; }
	const TCHAR* GetName() const override { return TEXT("ReadDisturbance"); }
	IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite) override
	{
		IFileHandle* Handle = Lower->OpenRead(Filename, bAllowWrite);
		// A failed open is passed on as null; only a handle that exists is wrapped, and the
		// wrapper then owns it.
		if (Handle == nullptr || !Matches(FString(Filename)))
		{
			return Handle;
		}
		return new FDisturbedHandle(Handle, Mode, FailAfterBytes);
	}

private:
	// A file's temporary, "<name>.<32 hex digits>.tmp" beside it, counts as the file: an atomic
	// write reads its text back from the temporary before it replaces the file.
	bool Matches(const FString& Name) const
	{
		if (Name.EndsWith(Suffix, ESearchCase::CaseSensitive))
		{
			return true;
		}
		// The tail is a dot, 32 digits and ".tmp", 37 characters. For suffix "state.json", a
		// temporary of that name has 47 characters: the one at index 10 must be the dot, and
		// chopping 37 leaves "state.json". The digits themselves are not checked.
		constexpr int32 TempTail = 1 + 32 + 4;
		return Name.Len() > TempTail && Name.EndsWith(TEXT(".tmp"), ESearchCase::CaseSensitive) &&
			Name[Name.Len() - TempTail] == TEXT('.') && Name.LeftChop(TempTail).EndsWith(Suffix, ESearchCase::CaseSensitive);
	}

	IPlatformFile* Lower;
	FString Suffix;
	EMode Mode;
	int64 FailAfterBytes;
};

FScopedReadDisturbance::FScopedReadDisturbance(const FString& NameSuffix, EMode Mode, int64 FailAfterBytes)
	: Layer(new FLayer(FPlatformFileManager::Get().GetPlatformFile(), NameSuffix, Mode, FailAfterBytes))
{
	FPlatformFileManager::Get().SetPlatformFile(*Layer);
}

FScopedReadDisturbance::~FScopedReadDisturbance()
{
	// The layer leaves the platform file chain before it is deleted, so the manager never holds a
	// dangling layer.
	FPlatformFileManager::Get().RemovePlatformFile(Layer);
	delete Layer;
}
