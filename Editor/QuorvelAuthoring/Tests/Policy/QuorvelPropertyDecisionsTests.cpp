/*
 * Checks the answers to whether an object's property may be read or edited. A decision draws on
 * the published record with its flags and field records, on member rules of the object's class and
 * its ancestors, and on special rules for semantic domains, Blackboard keys and map scenes. Tests
 * publish a record, ask, change the record or the contract in place and ask again. Expectations
 * therefore rest on the state left by the lines above them, and reordering the steps changes what
 * they prove.
 */
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "CoreTestStrings.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"

#include "BehaviorTree/BlackboardData.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using QuorvelPropertyDecisions = FQuorvelProtectionFixture;
	using namespace QuorvelAssetPolicy;

	// The published side in these tests; objects under "/QV_Hello/" play the Mod's own content,
	// which no record governs.
	constexpr const TCHAR* Host = TEXT("/Game/Host/DA_Host");

	// Returns null for an unknown name. The decisions take a null property to mean the object as a
	// whole, so a misspelt name would quietly ask a different question.
	const FProperty* PropertyOf(const UStruct* Struct, const TCHAR* Name)
	{
		return FindFProperty<FProperty>(Struct, FName(Name));
	}

	// Sets only the path and the two flags; signature and baseline stay at their defaults.
	FQuorvelAssetFieldInfo Field(const TCHAR* Path, bool bPublic, bool bEditable)
	{
		FQuorvelAssetFieldInfo Field;
		Field.Path = Path;
		Field.bPublic = bPublic;
		Field.bEditable = bEditable;
		return Field;
	}

	// Answers the preview query for one object while it lives.
	struct FScopedPreview
	{
		// The query is one static hook, so a second instance alive at the same time would replace
		// the first one's answer, and either destructor would unbind it.
		FScopedPreview(const UObject* Preview, UObject* Source)
		{
			FObjectHookSlots::PreviewSourceQuery.BindLambda([Preview, Source](const UObject* Object, UObject*& OutSource) {
				// Objects inside the preview count as preview too, not just the preview itself.
				if (Object != Preview && !Object->IsIn(Preview))
				{
					return EPreviewSourceState::NotPreview;
				}
				// Written even when Source is null; the returned state then tells that the source
				// is gone.
				OutSource = Source;
				return Source != nullptr ? EPreviewSourceState::PreviewOfSource : EPreviewSourceState::SourceGone;
			});
		}
		~FScopedPreview() { FObjectHookSlots::PreviewSourceQuery.Unbind(); }
	};

	FQuorvelMemberInfo Member(const TCHAR* Name, EQuorvelMemberKind Kind, bool bReadable, bool bWritable)
	{
		FQuorvelMemberInfo Member;
		Member.Name = Name;
		Member.Kind = Kind;
		Member.bReadable = bReadable;
		Member.bWritable = bWritable;
		return Member;
	}
}

// Covers the path matching on its own, with records built by hand and no contract or objects.
TEST(QuorvelFieldRules, RecordsGovernTheirPathAndWhatContinuesIt)
{
	FQuorvelAssetInfo Policy;
	// One record hides, one only locks and one has an empty path. If the empty one matched as a
	// prefix, it would hide every case below.
	Policy.Fields = {Field(TEXT("Settings"), false, false), Field(TEXT("Stats.Speed"), true, false), Field(TEXT(""), false, false)};
	struct FCase
	{
		const TCHAR* Path;
		bool bReadable;
		bool bEditable;
	};
	// A record reaches on only across "." or "[": "Settings[0]" is hidden, "SettingsExtra" is not.
	// It does not reach upwards, so "Stats" stays open although "Stats.Speed" is locked, and case
	// is ignored.
	const FCase Cases[] = {
		{TEXT("Settings"), false, false},
		{TEXT("settings.Speed"), false, false},
		{TEXT("Settings[0]"), false, false},
		{TEXT("SettingsExtra"), true, true},
		{TEXT("Setting"), true, true},
		{TEXT("Stats"), true, true},
		{TEXT("Stats.Speed.X"), true, false},
		{TEXT("Stats.SpeedMax"), true, true},
		{TEXT(""), true, true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(CanReadField(&Policy, Case.Path), Case.bReadable) << Utf8(Case.Path);
		EXPECT_EQ(IsFieldEditable(&Policy, Case.Path), Case.bEditable) << Utf8(Case.Path);
	}
	EXPECT_FALSE(FieldGovernsPath(Policy.Fields[2], TEXT(""))) << "an empty record governs nothing";

	// With no field records the flags on the record decide, and a null record allows both reading
	// and editing.
	FQuorvelAssetInfo Bare;
	Bare.bEditable = false;
	EXPECT_TRUE(CanReadField(&Bare, TEXT("Anything")));
	EXPECT_FALSE(IsFieldEditable(&Bare, TEXT("Anything"))) << "without field records the record's own flags answer";
	Bare.bPublic = false;
	EXPECT_FALSE(CanReadField(&Bare, TEXT("Anything")));
	EXPECT_TRUE(CanReadField(nullptr, TEXT("Anything")));
	EXPECT_TRUE(IsFieldEditable(nullptr, TEXT("Anything")));
}

TEST_F(QuorvelPropertyDecisions, ReadsShowExactlyWhatTheRecordAndTheMemberRulesShow)
{
	UQuorvelPolicyTestDerived* Asset = MakeAsset<UQuorvelPolicyTestDerived>(Host, TEXT("DA_Host"));
	FQuorvelAssetInfo& Record = Publish(Host, UQuorvelPolicyTestDerived::StaticClass()->GetPathName(), true, true);
	// The record with the empty path must not hide anything, as the readable "SettingsExtra" and
	// "Health" show.
	Record.Fields = {Field(TEXT("Settings"), false, false), Field(TEXT(""), false, false)};
	const UClass* Class = UQuorvelPolicyTestAsset::StaticClass();
	const FProperty* Settings = PropertyOf(Class, TEXT("Settings"));
	const FProperty* Speed = PropertyOf(FQuorvelPolicyTestSettings::StaticStruct(), TEXT("Speed"));

	// With an empty path the property's own name is used. Speed below needs its path passed in,
	// because the property alone does not tell which struct member it sits in.
	EXPECT_FALSE(CanRead(*Contract, Asset, Settings, FString()));
	EXPECT_FALSE(CanRead(*Contract, Asset, Speed, TEXT("Settings.Speed")));
	EXPECT_TRUE(CanRead(*Contract, Asset, PropertyOf(Class, TEXT("SettingsExtra")), FString()));
	EXPECT_TRUE(CanRead(*Contract, Asset, PropertyOf(Class, TEXT("Health")), FString()));

	// An ancestor's published decision holds on every descendant, whatever the fields say; a
	// function of the same name does not count, nor does a descendant type that omits the member.
	FQuorvelTypeInfo& Base = Contract->Types.AddDefaulted_GetRef();
	Base.ClassPath = FSoftClassPath(Class);
	// "SettingsExtra" is hidden only as a function, so the property of that name stays readable.
	// "Health" is hidden as a property.
	Base.Members = {Member(TEXT("SettingsExtra"), EQuorvelMemberKind::Function, false, false), Member(TEXT("Health"), EQuorvelMemberKind::Property, false, false)};
	// Growing the array may move its elements, so Base must be complete by now and is not touched
	// again.
	FQuorvelTypeInfo& Derived = Contract->Types.AddDefaulted_GetRef();
	// Left without members on purpose of the next check: a nearer type that says nothing about
	// "Health" does not lift the ancestor's decision.
	Derived.ClassPath = FSoftClassPath(UQuorvelPolicyTestDerived::StaticClass());
	EXPECT_FALSE(CanRead(*Contract, Asset, PropertyOf(Class, TEXT("Health")), FString()));
	EXPECT_TRUE(CanRead(*Contract, Asset, PropertyOf(Class, TEXT("SettingsExtra")), FString()));
	UQuorvelPolicyTestDerived* Mine = MakeAsset<UQuorvelPolicyTestDerived>(TEXT("/QV_Hello/DA_Mine"), TEXT("DA_Mine"));
	EXPECT_FALSE(CanRead(*Contract, Mine, PropertyOf(Class, TEXT("Health")), FString())) << "the member rule holds on the Mod's own object";
	EXPECT_TRUE(CanRead(*Contract, Mine, Settings, FString())) << "no record governs the Mod's own object";

	// Closes "SettingsExtra", which was readable until now, but a null property still gets
	// through.
	Record.bPublic = false;
	EXPECT_FALSE(CanRead(*Contract, Asset, PropertyOf(Class, TEXT("SettingsExtra")), FString()));
	EXPECT_TRUE(CanRead(*Contract, Asset, nullptr, FString())) << "the object as a whole stays visible";

	{
		// Makes Mine a preview without a source, which refuses even the whole object. The block
		// ends the binding, so the refusal after it has another cause.
		FScopedPreview Orphan(Mine, nullptr);
		EXPECT_FALSE(CanRead(*Contract, Mine, nullptr, FString())) << "a preview copy whose source is gone";
		EXPECT_FALSE(CanEdit(*Contract, Mine, nullptr, TEXT("$Semantic.Graphs")));
	}
	// After this reset the Mod's own object is refused as a whole, although no record governs it
	// and the preview hook is unbound. It stands last because the checks above expect that object
	// to be readable.
	FQuorvelReadOnlyPolicyRegistry::Get().Reset(true);
	EXPECT_FALSE(CanRead(*Contract, Mine, nullptr, FString()));
}

TEST_F(QuorvelPropertyDecisions, DerivedStateShowsInPublicAssetsAndEditsByItsFlags)
{
	UTexture2D* Texture = MakeAsset<UTexture2D>(TEXT("/Game/Host/T_Host"), TEXT("T_Host"));
	FQuorvelAssetInfo& Record = Publish(TEXT("/Game/Host/T_Host"), UTexture::StaticClass()->GetPathName(), true, false);
	const FProperty* ImportData = PropertyOf(UTexture::StaticClass(), TEXT("AssetImportData"));
	ASSERT_NE(ImportData, nullptr);
	// The record hides this field, yet the read below succeeds: for such derived state the field
	// records are passed over.
	Record.Fields = {Field(TEXT("AssetImportData"), false, false)};
	EXPECT_TRUE(CanRead(*Contract, Texture, ImportData, FString()));
	// The expected value is worked out from the property's flags, so the check does not depend on
	// how the engine declares it. The record was published as not editable, which does not count
	// here, unlike for "Source" on the next line.
	EXPECT_EQ(CanEdit(*Contract, Texture, ImportData, FString()), ImportData->HasAnyPropertyFlags(CPF_Edit) && !ImportData->HasAnyPropertyFlags(CPF_EditConst));
	EXPECT_FALSE(CanEdit(*Contract, Texture, PropertyOf(UTexture::StaticClass(), TEXT("Source")), FString())) << "the record is not editable";
	// The public flag of the asset still counts, even for derived state.
	Record.bPublic = false;
	EXPECT_FALSE(CanRead(*Contract, Texture, ImportData, FString()));
}

TEST_F(QuorvelPropertyDecisions, EditsFollowFieldsMembersAndObjectPlaces)
{
	UQuorvelPolicyTestAsset* Asset = MakeAsset<UQuorvelPolicyTestAsset>(Host, TEXT("DA_Host"));
	// The asset is the part's outer, which is what places the part under "Objects.Part_0" in the
	// asset's record.
	UQuorvelPolicyTestPart* Part = NewObject<UQuorvelPolicyTestPart>(Asset, TEXT("Part_0"));
	FQuorvelAssetInfo& Record = Publish(Host, UQuorvelPolicyTestAsset::StaticClass()->GetPathName(), true, true);
	Record.Fields = {Field(TEXT("Settings.Speed"), true, false), Field(TEXT("Objects.Part_0.Size"), true, false)};
	const UClass* Class = UQuorvelPolicyTestAsset::StaticClass();
	const FProperty* Speed = PropertyOf(FQuorvelPolicyTestSettings::StaticStruct(), TEXT("Speed"));
	const FProperty* Size = PropertyOf(UQuorvelPolicyTestPart::StaticClass(), TEXT("Size"));

	// For an inner object the path is made from "Objects.", the object's name and the property, so
	// locks on parts are looked up in the record of the asset that holds them.
	EXPECT_EQ(FieldPathForProperty(Record, Part, Size, FString()), TEXT("Objects.Part_0.Size"));
	EXPECT_EQ(FieldPathForProperty(Record, Asset, Speed, TEXT("Settings.Speed")), TEXT("Settings.Speed"));
	EXPECT_FALSE(CanEdit(*Contract, Part, Size, FString()));
	EXPECT_FALSE(CanEdit(*Contract, Asset, Speed, TEXT("Settings.Speed")));
	EXPECT_TRUE(CanEdit(*Contract, Asset, PropertyOf(Class, TEXT("Settings")), FString())) << "a lock below the path does not lock it";
	EXPECT_TRUE(CanEdit(*Contract, Asset, PropertyOf(Class, TEXT("Health")), FString()));
	EXPECT_TRUE(CanEdit(*Contract, Asset, nullptr, FString()));

	FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
	Type.ClassPath = FSoftClassPath(Class);
	// Readable but not writable. It turns the edit of "Health", allowed a few lines above, into a
	// refusal although the asset record is unchanged.
	Type.Members = {Member(TEXT("Health"), EQuorvelMemberKind::Property, true, false)};
	UQuorvelPolicyTestDerived* Mine = MakeAsset<UQuorvelPolicyTestDerived>(TEXT("/QV_Hello/DA_Mine"), TEXT("DA_Mine"));
	EXPECT_FALSE(CanEdit(*Contract, Asset, PropertyOf(Class, TEXT("Health")), FString()));
	EXPECT_FALSE(CanEdit(*Contract, Mine, PropertyOf(Class, TEXT("Health")), FString())) << "not writable even on the Mod's own subclass";
	// The counterpart: a property without a member rule stays editable on the Mod's own object.
	EXPECT_TRUE(CanEdit(*Contract, Mine, PropertyOf(Class, TEXT("SettingsExtra")), FString()));

	Record.bEditable = false;
	EXPECT_FALSE(CanEdit(*Contract, Asset, PropertyOf(Class, TEXT("SettingsExtra")), FString()));
	// The record's editable flag closes the semantic domains along with the properties.
	EXPECT_FALSE(CanEditDomain(*Contract, Asset, TEXT("$Semantic.Graphs")));
	EXPECT_FALSE(CanEditDomain(*Contract, Mine, TEXT("Graphs"))) << "not a domain, even for the Mod's own content";
	// The "$Semantic." start is required but matched without regard to case, so this passes where
	// the bare "Graphs" did not.
	EXPECT_TRUE(CanEditDomain(*Contract, Mine, TEXT("$semantic.Graphs")));
	Record.bEditable = true;
	// Locks one domain by name; "$Semantic.Pixels" has no record and falls back to the editable
	// asset.
	Record.Fields.Add(Field(TEXT("$Semantic.Graphs"), true, false));
	EXPECT_FALSE(CanEdit(*Contract, Asset, nullptr, TEXT("$Semantic.Graphs"))) << "a domain path goes to the domain rule";
	EXPECT_TRUE(CanEdit(*Contract, Asset, nullptr, TEXT("$Semantic.Pixels")));
}

TEST_F(QuorvelPropertyDecisions, BlackboardKeysTheSdkDeclaredKeepTheirDeclarations)
{
	UBlackboardData* Blackboard = MakeAsset<UBlackboardData>(TEXT("/Game/AI/BB_Host"), TEXT("BB_Host"));
	// The order sets the indices used below: "Target" is Keys[0] and "Added" is Keys[1].
	Blackboard->Keys.AddDefaulted_GetRef().EntryName = TEXT("Target");
	Blackboard->Keys.AddDefaulted_GetRef().EntryName = TEXT("Added");
	FQuorvelAssetInfo& Record = Publish(TEXT("/Game/AI/BB_Host"), UBlackboardData::StaticClass()->GetPathName(), true, true);
	// The record is marked editable, yet "Target" is refused below. It is the presence of the
	// declaration that protects the key, not its flag.
	Record.Fields = {Field(TEXT("$Semantic.BlackboardKey.Target"), true, true)};
	const FProperty* EntryName = PropertyOf(FBlackboardEntry::StaticStruct(), TEXT("EntryName"));
	struct FCase
	{
		const TCHAR* Path;
		bool bAllowed;
	};
	// An index has to lead to an existing key that was not declared: 2 is past the end, and -1 and
	// x lead to none, so they are refused. A path without an index names no key and is allowed.
	const FCase Cases[] = {
		{TEXT("Keys[0].EntryName"), false},
		{TEXT("Keys[1].EntryName"), true},
		{TEXT("Keys[2].EntryName"), false},
		{TEXT("Keys[-1].EntryName"), false},
		{TEXT("Keys[x].EntryName"), false},
		{TEXT("EntryName"), true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(CanEdit(*Contract, Blackboard, EntryName, Case.Path), Case.bAllowed) << Utf8(Case.Path);
	}
	EXPECT_FALSE(CanEditBlackboardDeclaration(*Contract, Blackboard, TEXT("Target")));
	EXPECT_TRUE(CanEditBlackboardDeclaration(*Contract, Blackboard, TEXT("Added")));
	// NAME_None asks about no particular key, so just the general rules for the key list apply.
	EXPECT_TRUE(CanEditBlackboardDeclaration(*Contract, Blackboard, NAME_None));
	// Locks the list as a whole, which now also closes "Added" and the question without a name,
	// both allowed until here.
	Record.Fields.Add(Field(TEXT("Keys"), true, false));
	EXPECT_FALSE(CanEditBlackboardDeclaration(*Contract, Blackboard, TEXT("Added")));
	EXPECT_FALSE(CanEditBlackboardDeclaration(*Contract, Blackboard, NAME_None));
	EXPECT_FALSE(CanEdit(*Contract, Blackboard, EntryName, TEXT("Keys[1].EntryName")));
	// Public and editable, so the refusal can only come from the object's type.
	UTexture2D* Texture = MakeAsset<UTexture2D>(TEXT("/Game/AI/T_NotBB"), TEXT("T_NotBB"));
	Publish(TEXT("/Game/AI/T_NotBB"), UTexture::StaticClass()->GetPathName(), true, true);
	EXPECT_FALSE(CanEditBlackboardDeclaration(*Contract, Texture, NAME_None)) << "a governed object that is no Blackboard";
}

TEST_F(QuorvelPropertyDecisions, MapScenesOpenTransformsAndWorldSettingsByTheirRecords)
{
	UWorld* World = MakeMap(TEXT("/Game/Maps/Host"));
	AActor* Door = PlaceActor(World);
	USceneComponent* Root = Door->GetRootComponent();
	ASSERT_NE(Root, nullptr);
	FQuorvelAssetInfo& Record = Publish(TEXT("/Game/Maps/Host"), TEXT("/Script/Engine.World"), true, true);
	const FProperty* Location = PropertyOf(USceneComponent::StaticClass(), TEXT("RelativeLocation"));
	const FProperty* X = PropertyOf(TBaseStructure<FVector>::Get(), TEXT("X"));
	// The actor's path is taken relative to the world, then the component follows as an inner
	// object. The string must match what FieldPathForProperty builds, or the records below would
	// govern nothing.
	const FString ComponentPath = TEXT("$MapActor.") + Door->GetPathName(World) + TEXT(".Objects.") + Root->GetName() + TEXT(".RelativeLocation");
	EXPECT_EQ(FieldPathForProperty(Record, Root, Location, FString()), ComponentPath);

	EXPECT_TRUE(CanEdit(*Contract, Root, Location, FString()));
	// X belongs to the vector struct, so the path has to name the component property that holds
	// it; a lock on "RelativeLocation" then covers X as well.
	EXPECT_TRUE(CanEdit(*Contract, Root, X, TEXT("RelativeLocation.X")));
	Record.Fields = {Field(*ComponentPath, true, false)};
	EXPECT_FALSE(CanEdit(*Contract, Root, Location, FString()));
	EXPECT_FALSE(CanEdit(*Contract, Root, X, TEXT("RelativeLocation.X")));
	// The component's own record is open, but the scene lock beside it wins.
	Record.Fields = {Field(*ComponentPath, true, true), Field(TEXT("$MapScene"), true, false)};
	EXPECT_FALSE(CanEdit(*Contract, Root, Location, FString())) << "a locked scene locks every transform";
	// Index 1 is the "$MapScene" record, so only the open component record remains.
	Record.Fields.RemoveAt(1);
	EXPECT_TRUE(CanEdit(*Contract, Root, X, TEXT("RelativeLocation.X")));
	// An open field record does not outweigh a record that is not editable.
	Record.bEditable = false;
	EXPECT_FALSE(CanEdit(*Contract, Root, X, TEXT("RelativeLocation.X")));

	Record.bEditable = true;
	AWorldSettings* Settings = World->GetWorldSettings();
	ASSERT_NE(Settings, nullptr);
	const FProperty* GameMode = PropertyOf(AWorldSettings::StaticClass(), TEXT("DefaultGameMode"));
	ASSERT_NE(GameMode, nullptr);
	// The property sits on the actor itself, so this path has no "Objects." part.
	const FString GameModePath = TEXT("$MapActor.") + Settings->GetPathName(World) + TEXT(".DefaultGameMode");
	// The reverse of the scene lock above: with the scene open, a lock on the single property
	// still holds until its own flag is set.
	Record.Fields = {Field(TEXT("$MapScene"), true, true), Field(*GameModePath, true, false)};
	EXPECT_FALSE(CanEdit(*Contract, Settings, GameMode, FString()));
	Record.Fields[1].bEditable = true;
	EXPECT_TRUE(CanEdit(*Contract, Settings, GameMode, FString()));
}
