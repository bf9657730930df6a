#include "HeaderParser.h"

#include <fstream>
#include <iostream>
#include <sstream>

// HeaderTool [--editor-only] <module package> <output dir> <header>...
// Writes <Header>.generated.h and <Header>.gen.cpp for every header; a header without
// reflection declarations gets empty ones, so the build's outputs are fixed. Files are rewritten
// only when their content changes. For an editor module (--editor-only) the first header's source
// also flags the module's script package editor-only.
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
	const bool bEditorOnly = Argc > 1 && std::string(Argv[1]) == "--editor-only";
	const int First = bEditorOnly ? 2 : 1;
	if (Argc < First + 2)
	{
		std::cerr << "usage: HeaderTool [--editor-only] <module package> <output dir> <header>...\n";
		return 2;
	}
	const std::string Package = Argv[First];
	const std::string OutputDir = Argv[First + 1];
	for (int Index = First + 2; Index < Argc; ++Index)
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
			!WriteIfChanged(Base + ".gen.cpp", HeaderTool::GenerateSource(Header, Package, Path)
					+ (bEditorOnly && Index == First + 2 ? HeaderTool::GenerateEditorOnlyPackage(Package) : std::string())))
		{
			std::cerr << Base << ": error: cannot be written\n";
			return 1;
		}
	}
	return 0;
}
