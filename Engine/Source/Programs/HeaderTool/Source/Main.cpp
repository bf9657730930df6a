#include "HeaderParser.h"

#include <fstream>
#include <iostream>
#include <sstream>

// HeaderTool <module package> <output dir> <header>...
// Writes <Header>.generated.h and <Header>.gen.cpp for every header; a header without
// reflection declarations gets empty ones, so the build's outputs are fixed. Files are rewritten
// only when their content changes.
namespace
{
	bool WriteIfChanged(const std::string& Path, const std::string& Content)
	{
		std::ifstream Existing(Path, std::ios::binary);
		if (Existing)
		{
			std::stringstream Buffer;
			Buffer << Existing.rdbuf();
			if (Buffer.str() == Content)
			{
				return true;
			}
		}
		std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
		Out << Content;
		return static_cast<bool>(Out);
	}
}

int main(int Argc, char** Argv)
{
	if (Argc < 3)
	{
		std::cerr << "usage: HeaderTool <module package> <output dir> <header>...\n";
		return 2;
	}
	const std::string Package = Argv[1];
	const std::string OutputDir = Argv[2];
	for (int Index = 3; Index < Argc; ++Index)
	{
		const std::string Path = Argv[Index];
		std::ifstream In(Path, std::ios::binary);
		if (!In)
		{
			std::cerr << Path << ": error: cannot be read\n";
			return 1;
		}
		std::stringstream Buffer;
		Buffer << In.rdbuf();
		HeaderTool::FHeader Header;
		std::string Error;
		if (!HeaderTool::ParseHeader(Path, Buffer.str(), Header, Error))
		{
			std::cerr << Error << "\n";
			return 1;
		}
		const std::string Base = OutputDir + "/" + HeaderTool::BaseName(Path);
		if (!WriteIfChanged(Base + ".generated.h", HeaderTool::GenerateHeader(Header, Package)) ||
			!WriteIfChanged(Base + ".gen.cpp", HeaderTool::GenerateSource(Header, Package, Path)))
		{
			std::cerr << Base << ": error: cannot be written\n";
			return 1;
		}
	}
	return 0;
}
