/*
 * Checks the four JSON files that a catalog run writes, by comparing their whole text with
 * literals and by reading the catalog back through a manifest. The fixture fills the Contract and
 * offers an output folder; a test fills a usage record by hand, passes both to WriteAll and then
 * reads the files from disk. Since whole texts are compared, key order, tabs and line ends are
 * part of what is held fixed. The failure test also depends on the order of writing:
 * host-usage.json comes before selected-packages.json, the other two after it.
 */
#include "Compiler/Catalog/QuorvelCatalogFiles.h"
#include "Compiler/Catalog/QuorvelCatalogUsage.h"
#include "QuorvelProtectionFixture.h"

#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelManifest.h"
#include "QuorvelTypes.h"
#include "UObject/Package.h"

#include <string>

namespace
{
	// The engine's pretty JSON: tabs, and CRLF between lines.
	std::string Crlf(std::string Text)
	{
		// The expected texts are raw literals with bare line feeds, so "{\n}" becomes "{\r\n}".
		// Pass no text that already has CRLF: it would come out with two carriage returns.
		std::string Out;
		for (const char Char : Text)
		{
			if (Char == '\n')
			{
				Out += '\r';
			}
			Out += Char;
		}
		return Out;
	}

	// Takes the file as raw bytes, so that its line ends reach the comparison as they are on disk.
	std::string ReadFile(const FString& Path)
	{
		const std::vector<uint8> Bytes = ReadBytes(Path);
		return std::string(Bytes.begin(), Bytes.end());
	}

	class QuorvelCatalogFilesTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			// Must come first: the lines below write through Contract, which this class does not
			// create itself.
			FQuorvelProtectionFixture::SetUp();
			// The next five values come back in host-stamp.json, ContractId under the key
			// "hostContract"; a change here needs the same change in that literal.
			Contract->GameId = TEXT("arena");
			Contract->ContractId = TEXT("c0ffee");
			Contract->ApiVersion = 3;
			Contract->EngineVersion = TEXT("5.0.3");
			Contract->CookProfile = TEXT("Windows");
			// This reference points into the Types array and is valid only until another type is
			// added.
			FQuorvelTypeInfo& Actor = Contract->Types.AddDefaulted_GetRef();
			Actor.ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
			Actor.bAllowInheritance = true;
			Actor.bAllowModDescendants = true;
		}

		// Makes the Blueprint in memory only, under the Mod's root. "BP_Thing" gives the package
		// /QV_Hello/Things/BP_Thing and the class BP_Thing_C, which the expected catalog names.
		UBlueprint* MakeModBlueprint(const TCHAR* Name) const
		{
			UPackage* Package = CreatePackage(*(FString(ModRoot) + TEXT("Things/") + Name));
			UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, FName(Name), BPTYPE_Normal);
			FKismetEditorUtilities::CompileBlueprint(Blueprint);
			return Blueprint;
		}

		FScopedTempDir Out;
	};
}

// A Mod without overrides: empty lists stay, patch lists are left out, sets drop texts that differ
// only in case, sorted lists put upper case first, and the catalog reads back in the game.
TEST_F(QuorvelCatalogFilesTest, WritesTheFourFilesByteForByte)
{
	FQuorvelCatalogUsage Usage;
	Usage.UsedTypes = {TEXT("/Script/Engine.Actor")};
	Usage.Members.Add({TEXT("/Script/Engine.Actor"), TEXT("K2_DestroyActor"), TEXT("function"), TEXT("()")});
	// The first and third path differ only in case, and the expected list has one entry for them.
	// Barrel precedes crate there because 'B' is 66 and 'c' is 99.
	Usage.UsedAssets = {TEXT("/Game/Props/crate"), TEXT("/Game/Props/Barrel"), TEXT("/game/props/CRATE")};
	Usage.RequiredRuntimeModules = {TEXT("Engine")};
	// The expected replicationDigest belongs to exactly this line; any change to the text needs a
	// new digest.
	Usage.ReplicationLines = {TEXT("/QV_Hello/BP_Net.BP_Net_C|property|Health|int32|32|None")};
	// The stable id is the Mod id, "::" and the package path without the Mod's root:
	// "hello-arena::Things/BP_Thing".
	Usage.AddModType(*MakeModBlueprint(TEXT("BP_Thing")), ModRoot, TEXT("hello-arena"));

	QuorvelCatalogFiles::FSelection Selection;
	Selection.Packages = {TEXT("/QV_Hello/Things/BP_Thing")};
	FString Error;
	ASSERT_TRUE(QuorvelCatalogFiles::WriteAll(Out.Path(), Usage, Selection, TEXT("QV_Hello"), *Contract, Error)) << ToDisplay(Error);

	// The literal's own tabs are compared, so its lines must not be indented to match the code. It
	// ends at the brace: the file has no closing line break.
	EXPECT_EQ(ReadFile(Out / TEXT("host-usage.json")), Crlf(R"JSON({
	"usedHost": {
		"types": [
			"/Script/Engine.Actor"
		],
		"members": [
			{
				"classPath": "/Script/Engine.Actor",
				"name": "K2_DestroyActor",
				"kind": "function",
				"signature": "()"
			}
		],
		"assets": [
			"/Game/Props/Barrel",
			"/Game/Props/crate"
		],
		"maps": [],
		"events": []
	},
	"requiredCapabilities": [],
	"requiredRuntimeModules": [
		"Engine"
	],
	"networkCompatibility": {
		"protocol": 1,
		"replicationSchema": [
			"/QV_Hello/BP_Net.BP_Net_C|property|Health|int32|32|None"
		],
		"replicationDigest": "f48ce2e6f0ad91f06d2428b9ced104eff16018e7f84813498007f1f597b43410"
	},
	"overridePackages": [],
	"mapOverrideGroups": [],
	"asyncExecutionPatches": [],
	"dataPatchTargets": [],
	"blueprintPatchTargets": []
})JSON"));
	EXPECT_EQ(ReadFile(Out / TEXT("selected-packages.json")), Crlf(R"JSON({
	"packages": [
		"/QV_Hello/Things/BP_Thing"
	],
	"sourceOnlyPackages": [],
	"generatedMapInputs": []
})JSON"));
	// Ancestors run from the parent up to Object. The permissions are false although the Contract
	// lets Actor be inherited: a Mod type does not take over its parent's flags.
	EXPECT_EQ(ReadFile(Out / TEXT("catalog.json")), Crlf(R"JSON({
	"formatVersion": 1,
	"pluginName": "QV_Hello",
	"types": [
		{
			"stableId": "hello-arena::Things/BP_Thing",
			"classPath": "/QV_Hello/Things/BP_Thing.BP_Thing_C",
			"parentClassPath": "/Script/Engine.Actor",
			"ancestors": [
				"/Script/Engine.Actor",
				"/Script/CoreUObject.Object"
			],
			"abstract": false,
			"sourceModId": "hello-arena",
			"inherit": false,
			"instantiate": false,
			"queryDerived": false,
			"publishDescendants": false,
			"exposeInstances": false,
			"members": []
		}
	]
})JSON"));
	EXPECT_EQ(ReadFile(Out / TEXT("host-stamp.json")), Crlf(R"JSON({
	"hostContract": "c0ffee",
	"gameId": "arena",
	"apiVersion": 3,
	"engineVersion": "5.0.3",
	"cookProfile": "Windows"
})JSON"));

	// Reads the folder written above, so the id, plugin name and entry class must be those the
	// catalog was written with.
	FQuorvelManifest Manifest;
	Manifest.Id = TEXT("hello-arena");
	Manifest.PluginName = TEXT("QV_Hello");
	Manifest.EntryClass = TEXT("/QV_Hello/Things/BP_Thing.BP_Thing_C");
	TArray<FQuorvelTypeInfo> Types;
	ASSERT_TRUE(Manifest.ReadCatalog(Out.Path(), Contract, 16, Types, Error)) << ToDisplay(Error);
	ASSERT_EQ(Types.Num(), 1);
	EXPECT_EQ(Types[0].ParentClassPath, TEXT("/Script/Engine.Actor"));
}

TEST_F(QuorvelCatalogFilesTest, TypeRecordsKeepEveryMemberAndFlag)
{
	// Only some fields are set. The expected text shows that the others are still written, as
	// false, empty text or an empty list, and that a member without a set kind is a function.
	FQuorvelTypeInfo Type;
	Type.StableId = TEXT("arena::Door");
	Type.ClassPath = FSoftClassPath(TEXT("/Script/Arena.Door"));
	Type.bAbstract = true;
	Type.bAllowInstantiation = true;
	Type.bAllowInstanceExposure = true;
	FQuorvelMemberInfo& Open = Type.Members.AddDefaulted_GetRef();
	Open.Name = TEXT("Open");
	Open.DeclaringClass = TEXT("/Script/Arena.Door");
	Open.Access = EQuorvelAccess::Protected;
	Open.bCallable = true;
	Open.bOverridable = true;
	Open.Reason = TEXT("why");
	// Adding a second member may move the array, so Open must not be used from here on.
	FQuorvelMemberInfo& Angle = Type.Members.AddDefaulted_GetRef();
	Angle.Name = TEXT("Angle");
	Angle.Kind = EQuorvelMemberKind::Property;
	Angle.Access = EQuorvelAccess::Public;
	Angle.bReadable = true;
	Angle.bWritable = true;

	// Needs no file. Members keep the order they were added in: Open stays before Angle.
	EXPECT_EQ(ToUtf8(QuorvelCatalogFiles::ToText(QuorvelCompiler::TypeToJson(Type))), Crlf(R"JSON({
	"stableId": "arena::Door",
	"classPath": "/Script/Arena.Door",
	"parentClassPath": "",
	"ancestors": [],
	"abstract": true,
	"sourceModId": "",
	"inherit": false,
	"instantiate": true,
	"queryDerived": false,
	"publishDescendants": false,
	"exposeInstances": true,
	"members": [
		{
			"name": "Open",
			"declaringClass": "/Script/Arena.Door",
			"signature": "",
			"kind": "function",
			"access": "protected",
			"call": true,
			"read": false,
			"write": false,
			"override": true,
			"reason": "why"
		},
		{
			"name": "Angle",
			"declaringClass": "",
			"signature": "",
			"kind": "property",
			"access": "public",
			"call": false,
			"read": true,
			"write": true,
			"override": false,
			"reason": ""
		}
	]
})JSON"));
}

// A failed write stops the run; the files written before it stay.
TEST_F(QuorvelCatalogFilesTest, StopsAtTheFirstFailedWrite)
{
	// Saving a file below this path makes selected-packages.json a folder, so the writer cannot
	// put a file of that name there.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("in the way"), *(Out / TEXT("selected-packages.json/blocker"))));
	FQuorvelCatalogUsage Usage;
	FString Error;
	// An empty usage record and selection are no error in themselves; the failure comes from the
	// blocked path alone.
	EXPECT_FALSE(QuorvelCatalogFiles::WriteAll(Out.Path(), Usage, {}, TEXT("QV_Hello"), *Contract, Error));
	EXPECT_EQ(Error, TEXT("QV1004: failed to replace file: ") + (Out / TEXT("selected-packages.json")));
	EXPECT_TRUE(FPaths::FileExists(Out / TEXT("host-usage.json")));
	EXPECT_FALSE(FPaths::FileExists(Out / TEXT("catalog.json")));
	EXPECT_FALSE(FPaths::FileExists(Out / TEXT("host-stamp.json")));
}
