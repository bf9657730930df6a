#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "QuorvelTestSupport.h"

#include <initializer_list>

class UQuorvelContract;

// A Mod workspace for translation work, under a temporary folder:
//
//   <Root>/Mod/Mod.qvelproject, project.json, manifest.template.json   the metadata files, each
//                                  bound to the fixture's Contract and naming the same Mod
//   <Root>/Mod/Translations/       the catalogs a test writes
//
// The metadata objects are public so that a test changes one value before Write().
class FQuorvelTranslationFixture
{
public:
	static constexpr const TCHAR* Digits = TEXT("0123456789abcdef0123456789abcdef");
	static constexpr const TCHAR* GameId = TEXT("arena");
	static constexpr const TCHAR* ContractId = TEXT("c0ffee");
	static constexpr int32 ApiVersion = 3;

	// A content Mod, or a translation-only one ("modType" "translation").
	enum class EModType
	{
		Content,
		Translation,
	};

	explicit FQuorvelTranslationFixture(EModType Type = EModType::Content);

	static FString PluginName() { return FString(TEXT("QV_")) + Digits; }
	static FString ModId() { return FString(TEXT("mod.")) + Digits; }
	// A namespace of this Mod's own texts.
	static FString OwnNamespace(const TCHAR* Name = TEXT("Menu")) { return PluginName() + TEXT(":") + Name; }

	FString Root() const { return Temp.Path(); }
	FString ModDir() const { return Temp.Path() / TEXT("Mod"); }
	FString ProjectFile() const { return ModDir() / TEXT("Mod.qvelproject"); }
	FString SiblingFile() const { return ModDir() / TEXT("project.json"); }
	FString TemplateFile() const { return ModDir() / TEXT("manifest.template.json"); }
	FString PayloadFile(const FString& Culture) const { return ModDir() / TEXT("Translations") / Culture + TEXT(".json"); }

	// Declares the cultures in all three files (the first one the default).
	void Declare(std::initializer_list<const TCHAR*> Cultures);
	static void Declare(FJsonObject& Json, std::initializer_list<const TCHAR*> Cultures);

	// Writes the three metadata files; the sibling "project.json" only while bWriteSibling.
	void Write() const;
	static FString Text(const TSharedRef<FJsonObject>& Json);

	UQuorvelContract* Contract;
	TSharedRef<FJsonObject> Project;
	TSharedRef<FJsonObject> Template;
	TSharedRef<FJsonObject> Sibling;
	bool bWriteSibling = true;

private:
	FScopedTempDir Temp;
};

class UPackage;

// A content Mod's workspace with its "Content" folder mounted at "/<plugin name>/", as the editor
// mounts it. Asset names are the test's own, since packages outlive one test in the process.
class FQuorvelContentModFixture : public FQuorvelTranslationFixture
{
public:
	FQuorvelContentModFixture();
	~FQuorvelContentModFixture();

	FString ContentDir() const { return ModDir() / TEXT("Content"); }
	// "/<plugin name>/<RelativeName>".
	static FString PackageName(const FString& RelativeName) { return TEXT("/") + PluginName() + TEXT("/") + RelativeName; }
	// A new package of the mounted content.
	static UPackage* NewPackage(const FString& RelativeName);
	// Saves the package as "Content/<RelativeName><Extension>" and leaves it clean.
	void Save(UPackage* Package, const FString& RelativeName, const TCHAR* Extension = TEXT(".uasset")) const;
};

