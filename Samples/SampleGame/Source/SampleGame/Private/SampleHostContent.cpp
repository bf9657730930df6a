/*
 * Builds two actor Blueprints and an item table in memory, with the function bodies assembled
 * directly as script bytecode, and can then save them or describe them in a Contract. The
 * constructor does all the making and fills the object pointers; Save, Publish and
 * OverridePackages read those pointers and can run in any order afterwards. The names, signatures
 * and baseline values in the publishing half are written by hand, so they have to be kept in step
 * with what the constructor assembles.
 */
#include "SampleHostContent.h"

#include "SampleBlueprintParts.h"

#include "QuorvelContract.h"
#include "QuorvelDataTablePatches.h"
#include "SampleItemRow.h"

#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "GameFramework/Actor.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

// Parameters are listed in the order the constructor adds them, here Input, Out, ReturnValue.
// Changing a function's parameters means changing its text too.
const TCHAR* const FSampleHostContent::ComputeSignature = TEXT("Compute(Input:int32:128;Out:int32:134218112;ReturnValue:int32:1408;)");
const TCHAR* const FSampleHostContent::GreetSignature = TEXT("Greet(ReturnValue:int32:1408;)");
const TCHAR* const FSampleHostContent::CheerSignature = TEXT("OnCheer(Times:int32:128;)");
const TCHAR* const FSampleHostContent::CheerEventId = TEXT("SampleGame.Host.Cheer");

namespace
{
	using SampleBlueprintParts::OutFlags;
	using SampleBlueprintParts::ReturnFlags;
	using SampleBlueprintParts::FBlueprintParts;

	// Returns the row inside the table, not a copy, so the caller's assignments change the table
	// itself. The table holds its rows by pointer, so the reference stays valid when further rows
	// are added.
	FSampleItemRow& AddItem(UDataTable& Table, const TCHAR* Name)
	{
		Table.AddRow(FName(Name));
		return *Table.FindRow<FSampleItemRow>(FName(Name), TEXT("sample host content"));
	}
}

FSampleHostContent::FSampleHostContent(const FString& InRoot)
	: Root(InRoot)
{
	FBlueprintParts BaseParts(Root + TEXT("Blueprints/BP_HostBase"), AActor::StaticClass());
	{
		// Every function here is made in the same order: properties, link, bytecode, finish.
		// Linking fixes the parameter layout, so a property added after it would not be part of
		// that layout.
		UFunction* Greet = FScriptAssembler::CreateFunction(BaseParts.Class, TEXT("Greet"));
		FScriptAssembler::AddProperty<int32>(Greet, TEXT("ReturnValue"), ReturnFlags);
		FScriptAssembler::LinkFunction(Greet);
		FScriptAssembler A(Greet);
		A.Return().IntConst(7).EndOfScript();
		A.Finish();
	}
	BaseParts.Finish({});
	BaseBlueprint = BaseParts.Blueprint;
	Base = BaseParts.Class;

	// BP_Host takes Base as its parent class, so the base Blueprint has to be finished first.
	FBlueprintParts HostParts(Root + TEXT("Blueprints/BP_Host"), Base);
	FProperty* Bonus = HostParts.AddVariable(TEXT("Bonus"));
	FProperty* Cheers = HostParts.AddVariable(TEXT("Cheers"));
	{
		UFunction* Compute = FScriptAssembler::CreateFunction(HostParts.Class, TEXT("Compute"));
		FProperty* Input = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Input"), CPF_Parm);
		FProperty* Out = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Out"), OutFlags);
		FScriptAssembler::AddProperty<int32>(Compute, TEXT("ReturnValue"), ReturnFlags);
		FScriptAssembler::LinkFunction(Compute);
		FScriptAssembler A(Compute);
		// Out receives Bonus and the return value is Input unchanged: with Bonus at 3, Compute(6)
		// returns 6 and leaves 3 in Out.
		A.Let(Out).LocalOut(Out).Instance(Bonus);
		A.Return().Local(Input).EndOfScript();
		A.Finish();
	}
	{
		// Calls Compute from bytecode, as other host Blueprints do.
		UFunction* Call = FScriptAssembler::CreateFunction(HostParts.Class, TEXT("CallCompute"));
		FProperty* Input = FScriptAssembler::AddProperty<int32>(Call, TEXT("Input"), CPF_Parm);
		FProperty* Out = FScriptAssembler::AddProperty<int32>(Call, TEXT("Out"), OutFlags);
		FProperty* Result = FScriptAssembler::AddProperty<int32>(Call, TEXT("ReturnValue"), ReturnFlags);
		FScriptAssembler::LinkFunction(Call);
		FScriptAssembler A(Call);
		// Compute is called by name on Self, so the lookup happens at run time and finds an
		// override in a derived class. The caller's own Out is passed on, so Compute writes
		// straight into it.
		A.Let(Result).LocalOut(Result).Context().Self().Then(Result).CallVirtual(TEXT("Compute")).Local(Input).LocalOut(Out).EndParms().EndContext();
		A.Return().LocalOut(Result).EndOfScript();
		A.Finish();
	}
	{
		// The event flags set OnCheer apart from the functions above, which use CreateFunction's
		// defaults. Publish accordingly lists it as an event of the asset policy and not as a
		// member of the type.
		UFunction* Cheer = FScriptAssembler::CreateFunction(HostParts.Class, TEXT("OnCheer"),
			EFunctionFlags(FUNC_Public | FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Event));
		FProperty* Times = FScriptAssembler::AddProperty<int32>(Cheer, TEXT("Times"), CPF_Parm);
		FScriptAssembler::LinkFunction(Cheer);
		FScriptAssembler A(Cheer);
		// The count is replaced, not added to: cheering with 3 and then with 2 leaves Cheers at 2.
		A.Let(Cheers).Instance(Cheers).Local(Times);
		A.Return().Nothing().EndOfScript();
		A.Finish();
	}
	// The 3 for Bonus is repeated as the field's BaselineValue in Publish; change both together.
	HostParts.Finish({{TEXT("Bonus"), 3}, {TEXT("Cheers"), 0}});
	HostBlueprint = HostParts.Blueprint;
	Host = HostParts.Class;

	Items = MakeItems(Root);
}

UDataTable* FSampleHostContent::MakeItems(const FString& Root)
{
	UDataTable* Items = NewObject<UDataTable>(CreatePackage(*(Root + TEXT("Data/DT_Items"))), TEXT("DT_Items"), EObjectFlags(RF_Public | RF_Standalone));
	// The table creates and reads its rows by this struct, so it must be set before the first
	// AddItem.
	Items->RowStruct = FSampleItemRow::StaticStruct();
	FSampleItemRow& Sword = AddItem(*Items, TEXT("Sword"));
	Sword.Count = 1;
	Sword.Weight = 3.5f;
	Sword.Tag = TEXT("Blade");
	Sword.Rarity = ESampleRarity::Rare;
	Sword.Stats.Speed = 1.25f;
	Sword.Stats.Level = 2;
	Sword.Upgrades = {1, 2};
	// Shield leaves its tag, rarity, stats and upgrades at the row struct's defaults.
	FSampleItemRow& Shield = AddItem(*Items, TEXT("Shield"));
	Shield.Count = 0;
	Shield.Weight = 6.0f;
	return Items;
}

bool FSampleHostContent::Save(const FString& ContentFolder, FString& OutError) const
{
	const TPair<UObject*, const TCHAR*> Assets[] = {
		{BaseBlueprint, TEXT("Blueprints/BP_HostBase.uasset")},
		{HostBlueprint, TEXT("Blueprints/BP_Host.uasset")},
		{Items, TEXT("Data/DT_Items.uasset")},
	};
	for (const TPair<UObject*, const TCHAR*>& Asset : Assets)
	{
		// The relative paths repeat the package names, so with Root "/Game/" the package
		// /Game/Data/DT_Items goes to Data/DT_Items.uasset below ContentFolder. The first failure
		// ends the loop; packages saved before it stay on disk.
		if (!UPackage::SavePackage(Asset.Key->GetOutermost(), Asset.Key, RF_Standalone, *(ContentFolder / Asset.Value)))
		{
			OutError = TEXT("cannot save ") + Asset.Key->GetOutermost()->GetName();
			return false;
		}
	}
	return true;
}

void FSampleHostContent::Publish(UQuorvelContract& Contract) const
{
	const FString HostPackage = Host->GetOutermost()->GetName();
	// Entries are appended without a look at what is there, so publishing twice into one Contract
	// lists everything twice.
	FQuorvelTypeInfo& Type = Contract.Types.AddDefaulted_GetRef();
	Type.ClassPath = FSoftClassPath(Host);
	Type.ParentClassPath = Base->GetPathName();
	Type.Ancestors = {Base->GetPathName(), AActor::StaticClass()->GetPathName()};
	Type.SourceModId = TEXT("host");
	Type.bAllowInstantiation = true;
	const auto AddMember = [&Type](const TCHAR* Name, EQuorvelMemberKind Kind, const TCHAR* Signature) {
		FQuorvelMemberInfo& Member = Type.Members.AddDefaulted_GetRef();
		Member.Name = Name;
		Member.Kind = Kind;
		Member.Signature = Signature;
		Member.Access = EQuorvelAccess::Public;
		Member.bCallable = Kind == EQuorvelMemberKind::Function;
		Member.bReadable = true;
		Member.bWritable = Kind == EQuorvelMemberKind::Property;
		Member.bOverridable = Kind == EQuorvelMemberKind::Function;
	};
	// CallCompute and Cheers are not published as members.
	AddMember(TEXT("Compute"), EQuorvelMemberKind::Function, ComputeSignature);
	AddMember(TEXT("Greet"), EQuorvelMemberKind::Function, GreetSignature);
	AddMember(TEXT("Bonus"), EQuorvelMemberKind::Property, TEXT("int32"));

	FQuorvelAssetInfo& HostPolicy = Contract.AssetPolicies.AddDefaulted_GetRef();
	HostPolicy.ObjectPath = HostBlueprint->GetPathName();
	HostPolicy.PackagePath = HostPackage;
	HostPolicy.ClassPath = UBlueprint::StaticClass()->GetPathName();
	// Greet is listed although BP_Host only inherits it from BP_HostBase.
	for (const TCHAR* Path : {TEXT("$Graph.Compute"), TEXT("$Graph.Greet"), TEXT("$Event.OnCheer")})
	{
		HostPolicy.Fields.AddDefaulted_GetRef().Path = Path;
	}
	FQuorvelAssetFieldInfo& BonusField = HostPolicy.Fields.AddDefaulted_GetRef();
	BonusField.Path = TEXT("Bonus");
	BonusField.Signature = TEXT("int32");
	BonusField.BaselineValue = TEXT("3");
	FQuorvelEventInfo& Cheer = HostPolicy.Events.AddDefaulted_GetRef();
	Cheer.EventId = CheerEventId;
	Cheer.FunctionName = TEXT("OnCheer");
	Cheer.GraphName = TEXT("EventGraph");
	Cheer.DisplayName = TEXT("On Cheer");
	Cheer.Signature = CheerSignature;
	Cheer.bOverridable = true;

	// PublishItems adds another asset policy, which may move the array that HostPolicy refers
	// into, so it has to follow the last use of HostPolicy and of the references taken from it.
	PublishItems(Contract, *Items);
}

void FSampleHostContent::PublishItems(UQuorvelContract& Contract, const UDataTable& Items)
{
	FQuorvelAssetInfo& TablePolicy = Contract.AssetPolicies.AddDefaulted_GetRef();
	TablePolicy.ObjectPath = Items.GetPathName();
	TablePolicy.PackagePath = Items.GetOutermost()->GetName();
	TablePolicy.ClassPath = UDataTable::StaticClass()->GetPathName();
	FQuorvelAssetFieldInfo& RowStruct = TablePolicy.Fields.AddDefaulted_GetRef();
	RowStruct.Path = TEXT("$TableRowStruct");
	// The schema is computed from the live row struct, so it follows changes to FSampleItemRow.
	RowStruct.BaselineValue = QuorvelDataTablePatches::Schema(Items.GetRowStruct());
	FQuorvelAssetFieldInfo& ReadOnly = TablePolicy.Fields.AddDefaulted_GetRef();
	// The path names the row and then the column, so this closes the single cell that MakeItems
	// sets to 3.5.
	ReadOnly.Path = TEXT("Rows.Sword.Weight");
	ReadOnly.bEditable = false;
}

TArray<FString> FSampleHostContent::OverridePackages() const
{
	// BP_HostBase is left out, so its package is not offered for overriding.
	return {Host->GetOutermost()->GetName(), Items->GetOutermost()->GetName()};
}
