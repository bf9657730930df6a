/*
 * Checks how a usage record gathers what a Mod takes from the game and what it adds: types,
 * members, assets, maps, map groups, replication lines, events and the Mod's own types. Each test
 * builds its input in memory, such as patches, JSON, Blueprints or a world, hands it to the
 * record's collecting methods and compares the record's fields. The Contract from the fixture
 * decides what counts, so a test completes its entries before it calls the record. Where a
 * baseline matters, the order is compile, publish, change, collect.
 */
#include "Compiler/Catalog/QuorvelCatalogFiles.h"
#include "Compiler/Catalog/QuorvelCatalogUsage.h"
#include "Compiler/Catalog/QuorvelReplicationSchema.h"
#include "Compiler/QuorvelMemberAccess.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelTypes.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

// Unreal's generated code for a remote procedure calls this body, so it must exist to link. It can
// be empty because the test reads only the function's declaration.
void AQuorvelCatalogNetActor::ClientNotify_Implementation(int32, bool)
{
}

namespace
{
	// Builds one published member. The signature is made from the name, "Open" giving "Open()", so
	// a test can tell which member a recorded signature came from.
	FQuorvelMemberInfo Decision(const TCHAR* Name, EQuorvelMemberKind Kind, bool bCallable, bool bOverridable)
	{
		FQuorvelMemberInfo Member;
		Member.Name = Name;
		Member.Kind = Kind;
		Member.bCallable = bCallable;
		Member.bOverridable = bOverridable;
		Member.Signature = FString(Name) + TEXT("()");
		return Member;
	}

	class QuorvelCatalogUsageTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// Added last on purpose: RecordsEachUsableMemberOnce finds the door through
			// Types.Last().
			FQuorvelTypeInfo& Door = Contract->Types.AddDefaulted_GetRef();
			Door.ClassPath = FSoftClassPath(TEXT("/Game/Arena/BP_Door.BP_Door_C"));
			// One member for each outcome: Open is only callable, Lock only overridable, Peek
			// neither, and Angle is a property with both flags off.
			Door.Members = {Decision(TEXT("Open"), EQuorvelMemberKind::Function, true, false), Decision(TEXT("Lock"), EQuorvelMemberKind::Function, false, true),
				Decision(TEXT("Peek"), EQuorvelMemberKind::Function, false, false), Decision(TEXT("Angle"), EQuorvelMemberKind::Property, false, false)};
		}

		// Gives texts such as "function:Open" in the order of recording, so the comparisons check
		// kind and order as well as name.
		TArray<FString> MemberNames(const FQuorvelCatalogUsage& Usage) const
		{
			TArray<FString> Names;
			for (const FQuorvelCatalogUsage::FMember& Member : Usage.Members)
			{
				Names.Add(Member.Kind + TEXT(":") + Member.Name);
			}
			return Names;
		}
	};
}

// Functions count when callable or overridable; properties always; each member once.
TEST_F(QuorvelCatalogUsageTest, RecordsEachUsableMemberOnce)
{
	FQuorvelCatalogUsage Usage;
	// Points into the Contract's array; adding a type while it is in use could leave it dangling.
	const FQuorvelTypeInfo* Door = &Contract->Types.Last();
	// Of these five names two are recorded. Open and Lock pass, Peek has neither flag, OPEN finds
	// the member already recorded as Open, and Missing matches no entry, which the record must
	// accept.
	for (const TCHAR* Name : {TEXT("Open"), TEXT("Lock"), TEXT("Peek"), TEXT("OPEN"), TEXT("Missing")})
	{
		Usage.RecordMember(Door, FQuorvelCatalogUsage::FindDecision(Door, Name, EQuorvelMemberKind::Function));
	}
	// Angle is neither callable nor overridable, yet it counts, because those flags are asked of
	// functions only.
	Usage.RecordMember(Door, FQuorvelCatalogUsage::FindDecision(Door, TEXT("Angle"), EQuorvelMemberKind::Property));
	// A member without its type must leave the record as it was.
	Usage.RecordMember(nullptr, &Door->Members[0]);

	EXPECT_EQ(MemberNames(Usage), (TArray<FString>{TEXT("function:Open"), TEXT("function:Lock"), TEXT("property:Angle")}));
	EXPECT_EQ(Usage.UsedTypes.Array(), TArray<FString>{TEXT("/Game/Arena/BP_Door.BP_Door_C")});
	EXPECT_EQ(Usage.Members[0].Signature, TEXT("Open()"));
}

// A patch's target joins the used types and assets even without a published type.
TEST_F(QuorvelCatalogUsageTest, FunctionPatchesRecordTargetAndMembers)
{
	UQuorvelFunctionPatch* Published = NewObject<UQuorvelFunctionPatch>();
	Published->TargetClass = FSoftClassPath(TEXT("/Game/Arena/BP_Door.BP_Door_C"));
	Published->Functions.AddDefaulted_GetRef().FunctionName = TEXT("Lock");
	// Only the part before the dot names the member, so "Angle.Pitch" is recorded as the property
	// Angle.
	Published->Defaults.AddDefaulted_GetRef().PropertyPath = TEXT("Angle.Pitch");
	UQuorvelFunctionPatch* Unpublished = NewObject<UQuorvelFunctionPatch>();
	Unpublished->TargetClass = FSoftClassPath(TEXT("/Game/Arena/BP_Gate.BP_Gate_C"));
	// The door publishes an Open too, but the gate has no entry in the Contract, so this adds no
	// member. Members are looked up on the patch's own target.
	Unpublished->Functions.AddDefaulted_GetRef().FunctionName = TEXT("Open");

	FQuorvelCatalogUsage Usage;
	Usage.RecordFunctionPatch(*Published, *Contract);
	Usage.RecordFunctionPatch(*Unpublished, *Contract);

	EXPECT_EQ(MemberNames(Usage), (TArray<FString>{TEXT("function:Lock"), TEXT("property:Angle")}));
	EXPECT_EQ(Usage.UsedTypes.Array(), (TArray<FString>{TEXT("/Game/Arena/BP_Door.BP_Door_C"), TEXT("/Game/Arena/BP_Gate.BP_Gate_C")}));
	// The asset is the package part of the class path: "/Game/Arena/BP_Door.BP_Door_C" gives
	// "/Game/Arena/BP_Door".
	EXPECT_EQ(Usage.UsedAssets.Array(), (TArray<FString>{TEXT("/Game/Arena/BP_Door"), TEXT("/Game/Arena/BP_Gate")}));
}

// Runs a table of declared lists through AddDeclaredHostPaths, then tries the length limit on both
// sides. A refused entry adds one error and does not stop the entries after it.
TEST_F(QuorvelCatalogUsageTest, DeclaredHostPathsFollowTheGamesRules)
{
	Contract->PublicAssetPackages = {TEXT("/Game/Props/Crate")};
	Contract->AllowedAssetRoots = {TEXT("/Game/Open/"), TEXT("/Game/Shut")};
	// The Contract holds the map's object path while a Mod declares its package, so this entry
	// admits "/Game/Maps/Arena".
	Contract->PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")};

	struct FCase
	{
		const char* Name;
		// Serves both as the field name in the JSON and as the argument that tells the method
		// which list to read.
		const TCHAR* Key;
		const TCHAR* Json;
		TArray<FString> Assets;
		TArray<FString> Maps;
		TArray<FString> Errors;
	};
	const FString BadAssets = TEXT("QV2310: invalid declared host path in declaredHostAssets");
	const FCase Cases[] = {
		{"public package, then the same in other case", TEXT("declaredHostAssets"), TEXT(R"(["/Game/Props/Crate", "/game/props/crate"])"), {TEXT("/Game/Props/Crate")}, {}, {}},
		{"under a root ending in a slash", TEXT("declaredHostAssets"), TEXT(R"(["/Game/Open/Lamp"])"), {TEXT("/Game/Open/Lamp")}, {}, {}},
		{"a root without a closing slash admits nothing", TEXT("declaredHostAssets"), TEXT(R"(["/Game/Shut/Lamp", "/Game/ShutAway"])"), {}, {}, {BadAssets, BadAssets}},
		{"not a string, not a package name", TEXT("declaredHostAssets"), TEXT(R"([7, "Game/Props/Crate"])"), {}, {}, {BadAssets, BadAssets}},
		{"a public map's package", TEXT("declaredHostMaps"), TEXT(R"(["/Game/Maps/Arena", "/Game/Props/Crate"])"), {}, {TEXT("/Game/Maps/Arena")},
			{TEXT("QV2310: invalid declared host path in declaredHostMaps")}},
		{"not an array", TEXT("declaredHostMaps"), TEXT(R"("/Game/Maps/Arena")"), {}, {}, {}},
	};
	for (const FCase& Case : Cases)
	{
		TSharedPtr<FJsonObject> Template;
		// The case's JSON goes in unquoted, so that a case can also supply a value that is not an
		// array, as in {"declaredHostMaps":"/Game/Maps/Arena"}.
		const FString Text = FString(TEXT("{\"")) + Case.Key + TEXT("\":") + Case.Json + TEXT("}");
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Template)) << Case.Name;
		// A new record for each case, so that paths accepted earlier cannot show up in a later
		// comparison.
		FQuorvelCatalogUsage Usage;
		TArray<FString> Errors;
		Usage.AddDeclaredHostPaths(*Template, Case.Key, *Contract, Errors);
		EXPECT_EQ(Usage.UsedAssets.Array(), Case.Assets) << Case.Name;
		EXPECT_EQ(Usage.UsedMaps.Array(), Case.Maps) << Case.Name;
		EXPECT_EQ(Errors, Case.Errors) << Case.Name;
	}

	// 4096 entries are the longest accepted list. With 4097 the whole list is refused with a
	// single error, rather than cut off at the limit.
	for (const int32 Count : {4096, 4097})
	{
		TArray<TSharedPtr<FJsonValue>> Many;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Many.Add(MakeShared<FJsonValueString>(TEXT("/Game/Props/Crate")));
		}
		TSharedRef<FJsonObject> Template = MakeShared<FJsonObject>();
		Template->SetArrayField(TEXT("declaredHostAssets"), Many);
		FQuorvelCatalogUsage Usage;
		TArray<FString> Errors;
		Usage.AddDeclaredHostPaths(*Template, TEXT("declaredHostAssets"), *Contract, Errors);
		EXPECT_EQ(Errors, Count == 4096 ? TArray<FString>() : TArray<FString>{TEXT("QV2310: too many declared declaredHostAssets")}) << Count;
		// The entries are all the same path, so the accepted list leaves one asset, not 4096; the
		// refused one leaves none.
		EXPECT_EQ(Usage.UsedAssets.Num(), Count == 4096 ? 1 : 0) << Count;
	}
}

// An overridden map whose policy lists two further overridden packages forms one group of three;
// those two form none of their own.
TEST_F(QuorvelCatalogUsageTest, GroupsOverriddenMapFamilies)
{
	FQuorvelAssetInfo& Arena = Publish(TEXT("/Game/Maps/Arena"), TEXT("/Script/Engine.World"), true, true);
	// The family includes the map's own package, which is why the expected group has three
	// packages and not two.
	Arena.MapPackages = {TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena_Sky"), TEXT("/Game/Maps/Arena_Sound")};
	Publish(TEXT("/Game/Maps/Arena_Sky"), TEXT("/Script/Engine.World"), true, false);
	Publish(TEXT("/Game/Maps/Arena_Sound"), TEXT("/Script/Engine.World"), true, false);
	Publish(TEXT("/Game/Maps/Yard"), TEXT("/Script/Engine.World"), true, true);

	FQuorvelCatalogUsage Usage;
	// Given out of order, with Yard first and Sound before its map, to show that neither the order
	// of the groups nor that inside a group follows the input.
	Usage.CollectMapGroups({TEXT("/Game/Maps/Yard"), TEXT("/Game/Maps/Arena_Sound"), TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena_Sky")}, *Contract);

	ASSERT_EQ(Usage.MapGroups.Num(), 2);
	EXPECT_EQ(Usage.MapGroups[0].MapPath, TEXT("/Game/Maps/Arena"));
	EXPECT_EQ(Usage.MapGroups[0].Packages, (TArray<FString>{TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena_Sky"), TEXT("/Game/Maps/Arena_Sound")}));
	EXPECT_EQ(Usage.MapGroups[1].MapPath, TEXT("/Game/Maps/Yard"));
}

// A Blueprint lists its own replicated variable and the inherited remote procedure under its own
// class path; a property without a notify ends in "None".
TEST_F(QuorvelCatalogUsageTest, ReplicationLinesOfAClassAndItsParents)
{
	UPackage* Package = CreatePackage(TEXT("/QV_Hello/Net/BP_Net"));
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AQuorvelCatalogNetActor::StaticClass(), Package, TEXT("BP_Net"), BPTYPE_Normal);
	FBPVariableDescription& Health = Blueprint->NewVariables.AddDefaulted_GetRef();
	Health.VarName = TEXT("Health");
	// The Blueprint pin category "int" becomes an int32 property, the type name in the expected
	// line.
	Health.VarType.PinCategory = TEXT("int");
	// CPF_Net is what makes the variable replicated; without it the class would have no property
	// line.
	Health.PropertyFlags = CPF_Edit | CPF_BlueprintVisible | CPF_Net;
	// The variable is only a description until this compile turns it into a property of the
	// generated class, which is what RecordReplication reads.
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	ASSERT_NE(Blueprint->GeneratedClass, nullptr);

	FQuorvelCatalogUsage Usage;
	Usage.RecordReplication(*Blueprint->GeneratedClass.Get());
	const TArray<FString> Lines = QuorvelReplicationSchema::Sorted(Usage.ReplicationLines);
	// Both lines share the class path, so sorting is decided by the next field: "property" comes
	// before "rpc".
	EXPECT_EQ(Lines, (TArray<FString>{TEXT("/QV_Hello/Net/BP_Net.BP_Net_C|property|Health|int32|32|None"),
						 TEXT("/QV_Hello/Net/BP_Net.BP_Net_C|rpc|ClientNotify|16777408|Code:int32:128;bLoud:bool:128;")}));
	// A Mod without replication lines still gets a digest, and a fixed one, not an empty text.
	EXPECT_EQ(QuorvelReplicationSchema::Digest({}), TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// The events a Mod replaces or changes: each replaced event of its function patches, and each event
// of an overridden published map whose body left its published baseline. A plain function, an
// unchanged map event and an identifier met again in other case are not listed; the list is
// sorted by identifier without regard to case.
TEST_F(QuorvelCatalogUsageTest, EventsOfFunctionPatchesAndOverriddenMaps)
{
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, TEXT("L_Yard"), CreatePackage(TEXT("/Game/Maps/L_Yard")), false);
	// The engine creates the level's script Blueprint on this call if there is none yet.
	ULevelScriptBlueprint* Script = World->PersistentLevel->GetLevelScriptBlueprint();
	Script->ParentClass = ALevelScriptActor::StaticClass();
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Script, TEXT("EventGraph"), UEdGraphSchema_K2::StaticClass());
	// A graph takes part in the compile only once it is registered as an event graph page;
	// otherwise the two events below would not reach the class.
	FBlueprintEditorUtils::AddUbergraphPage(Script, Graph);
	// The node is kept because the test changes its body later; CloseGate stays as it is and
	// serves as the unchanged event.
	UK2Node_CustomEvent* Open = AddGraphNode<UK2Node_CustomEvent>(Graph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = TEXT("OpenGate"); });
	AddGraphNode<UK2Node_CustomEvent>(Graph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = TEXT("CloseGate"); });
	FKismetEditorUtilities::CompileBlueprint(Script);
	// Fixes the baseline of both events, so it must come after the compile and before the change
	// to OpenGate. Published later, it would already contain the branch and no map event would
	// differ.
	FQuorvelAssetInfo& Map = PublishSnapshot(World, true);
	Map.ClassPath = UWorld::StaticClass()->GetPathName();
	ASSERT_EQ(Map.Events.Num(), 2);
	// The author's change: OpenGate now branches.
	Open->GetThenPin()->MakeLinkTo(AddGraphNode<UK2Node_IfThenElse>(Graph, [](UK2Node_IfThenElse&) {})->GetExecPin());
	// The event's id is made when the map is published, so the test finds the record by function
	// name and takes the id from there.
	const FQuorvelEventInfo* Opened = Map.Events.FindByPredicate([](const FQuorvelEventInfo& Event) { return Event.FunctionName == TEXT("OpenGate"); });
	ASSERT_NE(Opened, nullptr);

	UQuorvelFunctionPatch* First = NewObject<UQuorvelFunctionPatch>();
	FQuorvelFunctionReplacement& Replaced = First->Functions.AddDefaulted_GetRef();
	Replaced.EventId = TEXT("zeta::cheer");
	Replaced.Signature = TEXT("(Times:int32)");
	// Has a function name but no event id, which makes it a plain function that the event list
	// leaves out.
	First->Functions.AddDefaulted_GetRef().FunctionName = TEXT("Compute");
	UQuorvelFunctionPatch* Second = NewObject<UQuorvelFunctionPatch>();
	FQuorvelFunctionReplacement& Again = Second->Functions.AddDefaulted_GetRef();
	// The same event as in the first patch, in other case and with another signature. The expected
	// text keeps "(Times:int32)", so the patch met first wins.
	Again.EventId = TEXT("ZETA::CHEER");
	Again.Signature = TEXT("()");

	FQuorvelCatalogUsage Usage;
	Usage.CollectEvents({First, Second}, {TEXT("/Game/Maps/L_Yard")}, *Contract);
	TArray<FString> Events;
	for (const FQuorvelCatalogUsage::FEvent& Event : Usage.Events)
	{
		// The signature is joined on to show which of the two cheer entries was kept.
		Events.Add(Event.EventId + TEXT(" ") + Event.Signature);
	}
	EXPECT_EQ(Events, (TArray<FString>{Opened->EventId + TEXT(" ") + Opened->Signature, TEXT("zeta::cheer (Times:int32)")})) << ToDisplay(FString::Join(Events, TEXT(" | ")));
}

// A Mod Blueprint uses every published ancestor of its class, and the members its nodes reach
// that the Contract lets it use: an overridden event, a called function and a read property, each
// once; an overridden event that is neither callable nor overridable is not listed.
TEST_F(QuorvelCatalogUsageTest, ABlueprintUsesItsPublishedAncestorsAndTheMembersItsNodesReach)
{
	FQuorvelTypeInfo& Host = Contract->Types.AddDefaulted_GetRef();
	Host.ClassPath = FSoftClassPath(AQuorvelCatalogWaitingHost::StaticClass()->GetPathName());
	// OnCheer is only overridable, OnWave neither callable nor overridable, Shout only callable,
	// and Score a property with both flags off. OnWave is the one the record must drop.
	Host.Members = {Decision(TEXT("OnCheer"), EQuorvelMemberKind::Function, false, true), Decision(TEXT("OnWave"), EQuorvelMemberKind::Function, false, false),
		Decision(TEXT("Shout"), EQuorvelMemberKind::Function, true, false), Decision(TEXT("Score"), EQuorvelMemberKind::Property, false, false)};
	// Host refers into the same array and may dangle after this addition, so its fields are all
	// filled in above.
	Contract->Types.AddDefaulted_GetRef().ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
	UBlueprint* Fan = FKismetEditorUtilities::CreateBlueprint(AQuorvelCatalogWaitingHost::StaticClass(), CreatePackage(TEXT("/QV_Hello/BP_Fan")), TEXT("BP_Fan"), BPTYPE_Normal);
	// A normal Actor Blueprint is created with an event graph as its first page, so none has to be
	// added here.
	UEdGraph* Graph = Fan->UbergraphPages[0];
	const auto Event = [Graph](const TCHAR* Name) {
		return AddGraphNode<UK2Node_Event>(Graph, [Name](UK2Node_Event& Node) {
			Node.EventReference.SetExternalMember(Name, AQuorvelCatalogWaitingHost::StaticClass());
			// Marks the node as an override of the parent's event, not as a new event of that
			// name.
			Node.bOverrideFunction = true;
		});
	};
	UK2Node_Event* Cheer = Event(TEXT("OnCheer"));
	Event(TEXT("OnWave"));
	// Two calls and two reads of the same members, so the comparison below fails if a member is
	// recorded for each node that reaches it.
	for (int32 Shouts = 0; Shouts < 2; ++Shouts)
	{
		UK2Node_CallFunction* Shout = AddGraphNode<UK2Node_CallFunction>(Graph, [](UK2Node_CallFunction& Node) { Node.FunctionReference.SetSelfMember(TEXT("Shout")); });
		UK2Node_VariableGet* Score = AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("Score")); });
		Score->FindPin(TEXT("Score"))->MakeLinkTo(Shout->FindPin(TEXT("Volume")));
		Cheer->GetThenPin()->MakeLinkTo(Shout->GetExecPin());
	}
	FKismetEditorUtilities::CompileBlueprint(Fan);

	FQuorvelCatalogUsage Usage;
	Usage.RecordBlueprintUse(*Fan, *Contract, EQuorvelBlueprintRole::ModOwned);
	EXPECT_EQ(MemberNames(Usage), (TArray<FString>{TEXT("function:OnCheer"), TEXT("function:Shout"), TEXT("property:Score")}));
	// Actor is expected although no node names it: it is used as an ancestor. Sorting first keeps
	// the check independent of the order in which the set was filled.
	EXPECT_EQ(QuorvelCatalogFiles::SortedByCodeUnits(Usage.UsedTypes), (TArray<FString>{AActor::StaticClass()->GetPathName(), AQuorvelCatalogWaitingHost::StaticClass()->GetPathName()}));
}

// The type record of an abstract Mod class says so; the Mod's own types grant no permission and
// list no member, whatever their class allows.
TEST_F(QuorvelCatalogUsageTest, AnAbstractModClassIsRecordedAbstractWithoutPermissions)
{
	UBlueprint* Base = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(TEXT("/QV_Hello/Things/BP_Base")), TEXT("BP_Base"), BPTYPE_Normal);
	FKismetEditorUtilities::CompileBlueprint(Base);
	// Set after the compile, because compiling rebuilds the class and its flags. The cast is
	// needed as combining the flags yields a plain integer.
	Base->GeneratedClass->ClassFlags = EClassFlags(Base->GeneratedClass->ClassFlags | CLASS_Abstract);

	FQuorvelCatalogUsage Usage;
	Usage.AddModType(*Base, TEXT("/QV_Hello/"), TEXT("hello-arena"));
	ASSERT_EQ(Usage.ModTypes.Num(), 1);
	const FQuorvelTypeInfo& Type = Usage.ModTypes[0];
	EXPECT_EQ(Type.StableId, TEXT("hello-arena::Things/BP_Base"));
	EXPECT_TRUE(Type.bAbstract);
	// Joins the five permissions with "or", so a single granted one fails the check.
	EXPECT_FALSE(Type.bAllowInheritance || Type.bAllowInstantiation || Type.bAllowDerivedQueries || Type.bAllowModDescendants || Type.bAllowInstanceExposure);
	EXPECT_TRUE(Type.Members.IsEmpty());
	EXPECT_EQ(Type.ParentClassPath, AActor::StaticClass()->GetPathName());
}
