#pragma once

#include <map>
#include <string>
#include <vector>

// The reflection declarations of one header, as the header tool reads them.
namespace HeaderTool
{
	struct FSpecifiers
	{
		// Keyword specifiers in order, with their value ("" when none): Config=Game gives
		// {"Config", "Game"}.
		std::vector<std::pair<std::string, std::string>> Keywords;
		std::vector<std::pair<std::string, std::string>> Meta;
		bool Has(const std::string& Name) const;
		std::string Value(const std::string& Name) const;
	};

	enum class EAccess
	{
		Public,
		Protected,
		Private
	};

	struct FPropertyDecl
	{
		std::string Name;
		std::string Type;
		FSpecifiers Specifiers;
		EAccess Access = EAccess::Public;
		// Declared inside "#if WITH_EDITORONLY_DATA".
		bool bEditorOnly = false;
		int Line = 0;
	};

	struct FParamDecl
	{
		std::string Name;
		// Without const, & and default value.
		std::string Type;
		bool bConst = false;
		bool bReference = false;
		// UPARAM(ref): a non-const reference the caller passes in, rather than an output.
		bool bPassByRef = false;
		// The C++ default argument, as graphs show it (see the function's "CPP_Default_" metadata).
		bool bHasDefault = false;
		std::string DefaultValue;
	};

	struct FFunctionDecl
	{
		std::string Name;
		std::string ReturnType;
		std::vector<FParamDecl> Params;
		FSpecifiers Specifiers;
		EAccess Access = EAccess::Public;
		bool bStatic = false;
		bool bConst = false;
		int Line = 0;
	};

	enum class ETypeKind
	{
		Class,
		Interface,
		NativeInterface,
		Struct,
		Enum
	};

	struct FTypeDecl
	{
		ETypeKind Kind = ETypeKind::Class;
		std::string Name;
		std::string Super;
		std::vector<std::string> OtherBases;
		FSpecifiers Specifiers;
		std::vector<FPropertyDecl> Properties;
		std::vector<FFunctionDecl> Functions;
		std::vector<std::string> Enumerators;
		// UMETA(...) of each enumerator, parallel to Enumerators.
		std::vector<FSpecifiers> EnumeratorMeta;
		bool bEnumClass = false;
		int Line = 0;
		int BodyLine = 0;
	};

	struct FDelegateDecl
	{
		std::string Name;
		bool bMulticast = false;
		std::string ReturnType;
		std::vector<FParamDecl> Params;
		int Line = 0;
	};

	struct FHeader
	{
		std::string FileName;
		std::vector<FTypeDecl> Types;
		std::vector<FDelegateDecl> Delegates;
	};

	// Reads a header. False with "<file>(<line>): error: <message>" when a declaration is malformed
	// or uses a specifier that is not supported.
	bool ParseHeader(const std::string& FileName, const std::string& Text, FHeader& Out, std::string& OutError);

	// The generated header and source for one parsed header. ModulePackage is "/Script/<Module>".
	std::string GenerateHeader(const FHeader& Header, const std::string& ModulePackage);
	std::string GenerateSource(const FHeader& Header, const std::string& ModulePackage, const std::string& IncludePath);
	// Source that flags the module's script package editor-only when the module registers its types:
	// appended once to the sources of an editor module.
	std::string GenerateEditorOnlyPackage(const std::string& ModulePackage);
	// "UThing" and "IThing": the two halves of one interface.
	inline bool IsInterfacePair(const std::string& UName, const std::string& IName)
	{
		return UName.size() == IName.size() && UName.size() > 1 && UName[0] == 'U' && IName[0] == 'I' && UName.compare(1, std::string::npos, IName, 1, std::string::npos) == 0;
	}

	// The base name of a header path ("Dir/Thing.h" gives "Thing").
	std::string BaseName(const std::string& Path);
}
