#include "Compiler/QuorvelOverrideRecording.h"

#include "QuorvelTestSupport.h"
#include "QuorvelTypes.h"

#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include "gtest/gtest.h"

namespace Recording = QuorvelOverrideRecording;

namespace
{
	const FString Arena = TEXT("/Game/Maps/Arena");
	const FString Actors = TEXT("/Game/__ExternalActors__/Maps/Arena");

	// A published World Partition map, public and editable: its family, its published external
	// actors A1 and A2 and its actor folder.
	FQuorvelAssetInfo ArenaPolicy()
	{
		FQuorvelAssetInfo Map;
		Map.ObjectPath = Arena + TEXT(".Arena");
		Map.PackagePath = Arena;
		Map.ClassPath = TEXT("/Script/Engine.World");
		Map.bPublic = true;
		Map.bEditable = true;
		Map.MapPackages = {Arena, Arena + TEXT("_BuiltData")};
		Map.MapSourcePackages = {Actors + TEXT("/A1"), Actors + TEXT("/A2")};
		Map.MapSourceRoots = {Actors};
		return Map;
	}

	TSharedRef<FJsonObject> Parse(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object)) << ToDisplay(Text);
		return Object.IsValid() ? Object.ToSharedRef() : MakeShared<FJsonObject>();
	}

	TArray<FString> Strings(const FJsonObject& Object, const TCHAR* Field)
	{
		TArray<FString> Result;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object.TryGetArrayField(Field, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				Result.Add(Value->AsString());
			}
		}
		return Result;
	}
}

// The saved package joins the list once (ignoring case), in order of first addition; the SDK
// project is set and every other key stays.
TEST(QuorvelOverrideRecording, AddsTheSavedPackageOnceAndKeepsOtherKeys)
{
	const TSharedRef<FJsonObject> Descriptor = Parse(TEXT(R"({"pluginName": "QV_Hello", "overridePackages": ["/Game/Data/DT_Items"], "extra": {"n": 1}})"));
	Recording::FOverrideSave Save;
	Save.SdkProjectFile = TEXT("/sdk/QuorvelSDK.uproject");
	int32 Searched = 0;
	const auto Collect = [&Searched](const FString&, TArray<FString>&) { ++Searched; };
	for (const TCHAR* Saved : {TEXT("/Game/Blueprints/BP_Host"), TEXT("/game/blueprints/bp_host"), TEXT("/Game/Data/dt_items")})
	{
		Save.PackageName = Saved;
		Recording::UpdateDescriptor(*Descriptor, {}, Save, Collect);
	}
	EXPECT_EQ(Strings(*Descriptor, Recording::OverridePackagesField), (TArray<FString>{TEXT("/Game/Data/DT_Items"), TEXT("/Game/Blueprints/BP_Host")}));
	EXPECT_EQ(Descriptor->GetStringField(Recording::SdkProjectField), TEXT("/sdk/QuorvelSDK.uproject"));
	EXPECT_EQ(Descriptor->GetStringField(TEXT("pluginName")), TEXT("QV_Hello"));
	EXPECT_EQ(Descriptor->GetObjectField(TEXT("extra"))->GetNumberField(TEXT("n")), 1.0);
	EXPECT_FALSE(Descriptor->HasField(Recording::DeletedOverridePackagesField)) << "no map was saved";
	EXPECT_EQ(Searched, 0);
}

// An external actor saved under the map's roots records the map, the actors its folders hold and
// the saved actor; a published actor no longer on disk moves to the deleted list and back once it
// returns. "_BuiltData" is never searched.
TEST(QuorvelOverrideRecording, MovesExternalActorsBetweenOverridesAndDeleted)
{
	const TArray<FQuorvelAssetInfo> Policies = {ArenaPolicy()};
	const TSharedRef<FJsonObject> Descriptor = Parse(TEXT(R"({"deletedOverridePackages": ["/Game/Other/Gone"]})"));
	TArray<FString> OnDisk = {Actors + TEXT("/A1"), Actors + TEXT("/A3")};
	TArray<FString> Searched;
	const auto Collect = [&OnDisk, &Searched](const FString& Map, TArray<FString>& Out) {
		Searched.Add(Map);
		Out.Append(OnDisk);
	};
	Recording::FOverrideSave Save;
	Save.PackageName = Actors + TEXT("/A1");
	Save.SourceRootMap = &Policies[0];
	Save.SavedWorldPackage = Arena;

	Recording::UpdateDescriptor(*Descriptor, Policies, Save, Collect);
	EXPECT_EQ(Searched, TArray<FString>{Arena});
	EXPECT_EQ(Strings(*Descriptor, Recording::OverridePackagesField), (TArray<FString>{Arena, Actors + TEXT("/A1"), Actors + TEXT("/A3")}));
	EXPECT_EQ(Strings(*Descriptor, Recording::DeletedOverridePackagesField), (TArray<FString>{TEXT("/Game/Other/Gone"), Actors + TEXT("/A2")}));

	// A3 leaves too: recorded overrides under the map's roots count as its sources.
	OnDisk = {Actors + TEXT("/a1"), Actors + TEXT("/A2")};
	Recording::UpdateDescriptor(*Descriptor, Policies, Save, Collect);
	EXPECT_EQ(Strings(*Descriptor, Recording::OverridePackagesField), (TArray<FString>{Arena, Actors + TEXT("/A1"), Actors + TEXT("/A2")}));
	EXPECT_EQ(Strings(*Descriptor, Recording::DeletedOverridePackagesField), (TArray<FString>{TEXT("/Game/Other/Gone"), Actors + TEXT("/A3")}));
}

// Saving a member of the open map's family records the whole family; a map that is not public
// and editable records nothing but the saved package.
TEST(QuorvelOverrideRecording, RecordsTheOpenMapsFamilyOnlyForAnEditableMap)
{
	TArray<FQuorvelAssetInfo> Policies = {ArenaPolicy()};
	Recording::FOverrideSave Save;
	Save.PackageName = Arena + TEXT("_BuiltData");
	Save.EditorWorldPackage = Arena;
	const auto Nothing = [](const FString&, TArray<FString>&) {};
	const TSharedRef<FJsonObject> Open = MakeShared<FJsonObject>();
	Recording::UpdateDescriptor(*Open, Policies, Save, Nothing);
	EXPECT_EQ(Strings(*Open, Recording::OverridePackagesField), (TArray<FString>{Arena, Arena + TEXT("_BuiltData")}));

	Policies[0].bEditable = false;
	const TSharedRef<FJsonObject> Closed = MakeShared<FJsonObject>();
	Recording::UpdateDescriptor(*Closed, Policies, Save, Nothing);
	EXPECT_EQ(Strings(*Closed, Recording::OverridePackagesField), TArray<FString>{Arena + TEXT("_BuiltData")});
}

// The lists as written, byte for byte: entries keep their first spelling and order, repeated
// entries of the descriptor stay, a number entry is kept as text, a returning actor leaves the
// deleted list whatever its case, and an override outside the map's roots is never a source.
TEST(QuorvelOverrideRecording, WritesListsInTheirOrderAndSpelling)
{
	const TArray<FQuorvelAssetInfo> Policies = {ArenaPolicy()};
	const TSharedRef<FJsonObject> Descriptor = Parse(FString::Printf(TEXT(R"({"overridePackages": ["%s/a2", "/Game/X", 7, "/game/x", "%s2/B", "%s/Old"],)"
																		R"( "deletedOverridePackages": ["%s/A1", null, "%s/Kept"]})"),
		*Actors, *Actors, *Actors, *Actors, *Actors));
	const TArray<FString> OnDisk = {Actors + TEXT("/A1"), Actors + TEXT("/New"), Actors + TEXT("/a1"), Actors + TEXT("/NEW")};
	Recording::FOverrideSave Save;
	Save.PackageName = Actors + TEXT("/new");
	Save.SourceRootMap = &Policies[0];
	Save.SavedWorldPackage = Arena;
	Recording::UpdateDescriptor(*Descriptor, Policies, Save, [&OnDisk](const FString&, TArray<FString>& Out) { Out.Append(OnDisk); });
	EXPECT_EQ(Strings(*Descriptor, Recording::OverridePackagesField),
		(TArray<FString>{TEXT("/Game/X"), TEXT("7"), TEXT("/game/x"), Actors + TEXT("2/B"), Arena, Actors + TEXT("/A1"), Actors + TEXT("/New")}));
	EXPECT_EQ(Strings(*Descriptor, Recording::DeletedOverridePackagesField), (TArray<FString>{Actors + TEXT("/Kept"), Actors + TEXT("/A2"), Actors + TEXT("/Old")}));
}
