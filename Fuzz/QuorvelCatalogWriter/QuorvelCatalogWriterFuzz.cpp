// The last gate before a build, fed as an author's workspace could feed it. The first byte chooses
// the input (its value modulo 3); the rest is the input.
//  - 0: a manifest template and a "Mod.qvelproject", the text before the first line "%%" and the
//    text after it, through the catalog writer of a Mod with one saved entry Blueprint. It either
//    writes all four catalog files, or validates a translation Mod and writes none, or fails with
//    coded lines and writes none.
//  - 1: bytes as changes to an overridden host Blueprint (its variable's default, a read-only engine
//    default, then graph edits), through the function-patch builder: a refusal with one coded
//    text, nothing to patch, or a patch that the game's own validation accepts.
//  - 2: text lines "row<TAB>field<TAB>value" imported into the rows of an overridden host data
//    table (a row not there is added), through the data-table patch builder: a refusal with one
//    coded text, nothing to patch, or a patch that the game's own validation accepts.
#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "Compiler/QuorvelCapabilities.h"
#include "Compiler/Patches/QuorvelDataTablePatchBuilder.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Policy/QuorvelTypeRules.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelSettings.h"
#include "QuorvelTypes.h"

#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include "FuzzGraphEdits.h"
#include "FuzzScratch.h"

namespace
{
	struct FFuzzCatalogRow : public FTableRowBase
	{
		DECLARE_REFLECTED_STRUCT(FFuzzCatalogRow)

		int32 Count = 5;
		float Weight = 0.5f;
		FName Tag;
		FString Label;
		FVector Offset;
		TSoftObjectPtr<UObject> Icon;
		TArray<int32> Levels;
	};

	void RegisterFuzzCatalogRow(UScriptStruct* Struct)
	{
		using namespace UE::CoreUObject::Private;
		AddProperty<int32>(Struct, TEXT("Count"), STRUCT_OFFSET(FFuzzCatalogRow, Count), CPF_Edit);
		AddProperty<float>(Struct, TEXT("Weight"), STRUCT_OFFSET(FFuzzCatalogRow, Weight), CPF_Edit);
		AddProperty<FName>(Struct, TEXT("Tag"), STRUCT_OFFSET(FFuzzCatalogRow, Tag), CPF_Edit);
		AddProperty<FString>(Struct, TEXT("Label"), STRUCT_OFFSET(FFuzzCatalogRow, Label), CPF_Edit);
		AddProperty<FVector>(Struct, TEXT("Offset"), STRUCT_OFFSET(FFuzzCatalogRow, Offset), CPF_Edit);
		AddProperty<TSoftObjectPtr<UObject>>(Struct, TEXT("Icon"), STRUCT_OFFSET(FFuzzCatalogRow, Icon), CPF_Edit);
		AddProperty<TArray<int32>>(Struct, TEXT("Levels"), STRUCT_OFFSET(FFuzzCatalogRow, Levels), CPF_Edit);
	}

	UScriptStruct* RowBase()
	{
		return FTableRowBase::StaticStruct();
	}

	constexpr const TCHAR* ModPlugin = TEXT("QV_Fuzz");
	const FString ModRoot = TEXT("/QV_Fuzz/");
	const FString PatchRoot = TEXT("/QV_0123456789abcdef0123456789abcdef/");
	const TCHAR* const CatalogFiles[] = {TEXT("catalog.json"), TEXT("host-usage.json"), TEXT("selected-packages.json"), TEXT("host-stamp.json")};

	// The host game's Contract in memory (actors open to Mod Blueprints, three capabilities) and its
	// capability catalogue, and a Mod plugin whose content is mounted, with one saved entry Blueprint and its project file on
	// the command line.
	struct FFuzzState
	{
		FFuzzState()
		{
			FPaths::SetEngineDir(Scratch.Path("Engine") + TEXT("/"));
			FuzzRequire(FFileHelper::SaveStringToFile(TEXT(R"({"schemaVersion": 1, "capabilities": [{"id": "data", "assetClasses": ["DataTable"]}, )")
														  TEXT(R"({"id": "blueprint", "assetClasses": ["Blueprint"], "runtimeModules": ["Engine"]}]})"),
				*QuorvelCompiler::GetCapabilityCataloguePath()));
			UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_FuzzContract"));
			Contract = NewObject<UQuorvelContract>(Package, TEXT("DA_FuzzContract"), RF_Public | RF_Standalone);
			Contract->AddToRoot();
			const FEngineVersion& Running = FEngineVersion::Current();
			Contract->EngineVersion = FString::Printf(TEXT("%d.%d.%d"), Running.GetMajor(), Running.GetMinor(), Running.GetPatch());
			Contract->ContractId = TEXT("c0ffee");
			for (const TCHAR* Id : {TEXT("blueprint"), TEXT("data"), TEXT("map")})
			{
				FQuorvelCapabilityInfo& Capability = Contract->AuthoringCapabilities.AddDefaulted_GetRef();
				Capability.Id = Id;
				Capability.RuntimeModules.Add(TEXT("Engine"));
			}
			FQuorvelTypeInfo& Actor = Contract->Types.AddDefaulted_GetRef();
			Actor.ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
			Actor.bAllowInheritance = true;
			Actor.bAllowModDescendants = true;
			Contract->AllowedAssetRoots = {TEXT("/Game/Icons/")};
			GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_FuzzContract.DA_FuzzContract"));
			FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
			PublishedPolicies = Contract->AssetPolicies.Num();
			PublishedTypes = Contract->Types.Num();

			ModDir = Scratch.Path("QV_Fuzz");
			IFileManager::Get().MakeDirectory(*(ModDir / TEXT("Content")), true);
			FPackageName::RegisterMountPoint(ModRoot, ModDir / TEXT("Content/"));
			FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\" -QuorvelSDKOffline"), *(ModDir / TEXT("Mod.qvelproject"))));
			UQuorvelExportSettings::SetActiveModPlugin(ModPlugin);
			UPackage* EntryPackage = CreatePackage(TEXT("/QV_Fuzz/BP_Entry"));
			UBlueprint* Entry = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), EntryPackage, TEXT("BP_Entry"), BPTYPE_Normal);
			FKismetEditorUtilities::CompileBlueprint(Entry);
			const FString File = FPackageName::LongPackageNameToFilename(EntryPackage->GetName(), FPackageName::GetAssetPackageExtension());
			FuzzRequire(UPackage::SavePackage(EntryPackage, Entry, RF_Public | RF_Standalone, *File));
		}

		// Takes back what one input published, so the Contract stays the size it began with.
		void Unpublish() const
		{
			Contract->AssetPolicies.SetNum(PublishedPolicies);
			Contract->Types.SetNum(PublishedTypes);
		}

		FQuorvelAssetInfo& Publish(UObject* Asset, const TCHAR* ClassPath) const
		{
			FQuorvelAssetRule Rule;
			Rule.AssetPath = FSoftObjectPath(Asset->GetPathName());
			Rule.bPublic = true;
			Rule.bEditable = true;
			FQuorvelAssetInfo Baseline;
			QuorvelAssetPolicy::Snapshot(Asset, Rule, Baseline);
			FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
			Policy.PackagePath = Asset->GetOutermost()->GetName();
			Policy.ObjectPath = Asset->GetPathName();
			Policy.ClassPath = ClassPath;
			Policy.bPublic = true;
			Policy.bEditable = true;
			Policy.Fields = Baseline.Fields;
			Policy.Events = Baseline.Events;
			return Policy;
		}

		FFuzzScratch Scratch{"QuorvelCatalogWriterFuzz"};
		UQuorvelContract* Contract = nullptr;
		FString ModDir;
		int32 PublishedPolicies = 0;
		int32 PublishedTypes = 0;
		int32 Serial = 0;
	};

	FFuzzState& State()
	{
		static FFuzzState Instance;
		return Instance;
	}

	bool IsCodedLines(const FString& Error)
	{
		TArray<FString> Lines;
		Error.ParseIntoArray(Lines, TEXT("\n"), false);
		if (Lines.IsEmpty())
		{
			return false;
		}
		for (const FString& Line : Lines)
		{
			if (!Line.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive) && !Line.Contains(TEXT(" :: QV"), ESearchCase::CaseSensitive))
			{
				return false;
			}
		}
		return true;
	}

	// The objects one input made go, so a long run keeps a steady heap.
	void Discard(std::initializer_list<UObject*> Objects)
	{
		for (UObject* Object : Objects)
		{
			if (Object != nullptr)
			{
				Object->ClearFlags(RF_Standalone);
				Object->MarkAsGarbage();
				Object->GetOutermost()->MarkAsGarbage();
			}
		}
		CollectGarbage();
	}

	void WriteCatalog(const FString& Text)
	{
		FFuzzState& S = State();
		int32 Split = Text.Find(TEXT("\n%%\n"), ESearchCase::CaseSensitive);
		const FString Template = Split == INDEX_NONE ? Text : Text.Left(Split);
		const FString Project = Split == INDEX_NONE ? FString() : Text.Mid(Split + 4);
		FuzzRequire(FFileHelper::SaveStringToFile(Template, *(S.ModDir / TEXT("manifest.template.json")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		FuzzRequire(FFileHelper::SaveStringToFile(Project, *(S.ModDir / TEXT("Mod.qvelproject")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		const FString Out = S.Scratch.Path("Out");
		IFileManager::Get().DeleteDirectory(*Out, false, true);
		IFileManager::Get().MakeDirectory(*Out, true);

		FString Error;
		const bool bWritten = QuorvelCompiler::WriteModCatalog(ModPlugin, Out, Error);
		int32 Files = 0;
		for (const TCHAR* Name : CatalogFiles)
		{
			Files += FPaths::FileExists(Out / Name) ? 1 : 0;
		}
		if (bWritten && Error != QuorvelCatalogWriterTexts::TranslationValidated)
		{
			FuzzRequire(Files == UE_ARRAY_COUNT(CatalogFiles) && Error.StartsWith(TEXT("Validated "), ESearchCase::CaseSensitive));
			return;
		}
		FuzzRequire(Files == 0);
		FuzzRequire(bWritten || IsCodedLines(Error));
	}

	// Graph nodes the override may gain: reroutes, the actor's life span read and written, integer
	// additions, self.
	UEdGraphNode* AddHostNode(UEdGraph* Graph, uint8 Kind, int32)
	{
		switch (Kind % 5)
		{
		case 0:
			return AddGraphNode<UK2Node_Knot>(Graph);
		case 1:
			return AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("InitialLifeSpan")); });
		case 2:
			return AddGraphNode<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("InitialLifeSpan")); });
		case 3:
			return AddGraphNode<UK2Node_CallFunction>(Graph, [](UK2Node_CallFunction& Node) {
				Node.FunctionReference.SetExternalMember(TEXT("Add_IntInt"), UKismetMathLibrary::StaticClass());
			});
		default:
			return AddGraphNode<UK2Node_Self>(Graph);
		}
	}

	void BuildFunctionPatch(const uint8_t* Data, size_t Size)
	{
		if (Size > 4096)
		{
			return;
		}
		FFuzzState& S = State();
		const FString Name = FString::Printf(TEXT("BP_Host%d"), S.Serial++);
		UPackage* Package = CreatePackage(*(TEXT("/Game/Host/") + Name));
		UBlueprint* Host = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, FName(*Name), BPTYPE_Normal);
		FuzzRequire(FBlueprintEditorUtils::AddMemberVariable(Host, TEXT("Score"), FEdGraphPinType(UEdGraphSchema_K2::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false)));
		FKismetEditorUtilities::CompileBlueprint(Host);
		FQuorvelClassRule Rule;
		Rule.ClassPath = FSoftClassPath(Host->GeneratedClass->GetPathName());
		Rule.StableId = Name;
		Rule.bAllowInheritance = true;
		Rule.bAllowModDescendants = true;
		FString Error;
		FuzzRequire(QuorvelCompiler::CompileTypeRule(Host->GeneratedClass, Rule, S.Contract->Types.AddDefaulted_GetRef(), Error));
		S.Publish(Host, TEXT("/Script/Engine.Blueprint"));

		// The override: class defaults first, then, when the first byte says so, graph edits.
		FFuzzBytes Bytes(Data, Size);
		const uint8 Mode = Bytes.Next();
		UObject* Defaults = Host->GeneratedClass->GetDefaultObject();
		const FProperty* Score = Host->GeneratedClass->FindPropertyByName(TEXT("Score"));
		FuzzRequire(Score != nullptr);
		if (Mode & 1)
		{
			Score->ImportText_InContainer(*FString::FromInt(static_cast<int32>(Bytes.Next()) - 8), Defaults, Defaults, PPF_None);
		}
		if (Mode & 2)
		{
			CastChecked<AActor>(Defaults)->InitialLifeSpan = static_cast<float>(Bytes.Next());
		}
		if (Mode & 4)
		{
			FuzzGraphEdits::Apply(Host, Bytes, &AddHostNode);
			FKismetEditorUtilities::CompileBlueprint(Host);
		}

		UQuorvelFunctionPatch* Patch = nullptr;
		Error.Reset();
		if (!QuorvelCompiler::BuildFunctionPatches(Host, *S.Contract, PatchRoot, Patch, Error, EQuorvelPatchOutput::InMemory))
		{
			FuzzRequire(Patch == nullptr && IsCodedLines(Error));
		}
		else if (Patch != nullptr)
		{
			FString Refusal;
			FuzzRequire(QuorvelFunctionPatches::Validate(Patch, S.Contract, Refusal));
		}
		S.Unpublish();
		Discard({Patch, Host});
	}

	void BuildTablePatch(const FString& Text)
	{
		FFuzzState& S = State();
		const FString Name = FString::Printf(TEXT("DT_Items%d"), S.Serial++);
		UDataTable* Table = NewObject<UDataTable>(CreatePackage(*(TEXT("/Game/Data/") + Name)), FName(*Name), RF_Public | RF_Standalone);
		Table->RowStruct = FFuzzCatalogRow::StaticStruct();
		FFuzzCatalogRow Sword;
		Sword.Label = TEXT("sword");
		Sword.Tag = TEXT("Blade");
		Sword.Levels = {1, 2};
		FFuzzCatalogRow Axe = Sword;
		Axe.Label = TEXT("axe");
		Table->AddRow(TEXT("Sword"), Sword);
		Table->AddRow(TEXT("Axe"), Axe);
		S.Publish(Table, TEXT("/Script/Engine.DataTable"));

		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		for (const FString& Line : Lines)
		{
			TArray<FString> Fields;
			Line.ParseIntoArray(Fields, TEXT("\t"), false);
			if (Fields.Num() != 3 || Fields[0].IsEmpty() || Fields[0].Len() >= NAME_SIZE)
			{
				continue;
			}
			const FName RowName(*Fields[0]);
			if (Table->FindRowUnchecked(RowName) == nullptr)
			{
				Table->AddRow(RowName, FFuzzCatalogRow());
			}
			// The table adds no row under the name None (a name that begins with a zero character reads
			// as None): such a line changes nothing.
			uint8* Row = Table->FindRowUnchecked(RowName);
			if (Row == nullptr)
			{
				continue;
			}
			if (const FProperty* Property = Fields[1].Len() < NAME_SIZE ? Table->RowStruct->FindPropertyByName(FName(*Fields[1])) : nullptr)
			{
				Property->ImportText_InContainer(*Fields[2], Row, Table, PPF_None);
			}
		}

		UQuorvelDataTablePatch* Patch = nullptr;
		FString Error;
		if (!QuorvelCompiler::BuildDataTablePatch(Table, *S.Contract, PatchRoot, Patch, Error, false))
		{
			FuzzRequire(Patch == nullptr && IsCodedLines(Error));
		}
		else if (Patch != nullptr)
		{
			FString Refusal;
			FuzzRequire(QuorvelDataTablePatches::Validate(Patch, S.Contract, Refusal));
		}
		S.Unpublish();
		Discard({Patch, Table});
	}
}

IMPLEMENT_REFLECTED_STRUCT(FFuzzCatalogRow, "/Script/QuorvelCatalogWriterFuzz", &RowBase, &RegisterFuzzCatalogRow)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	State();
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data + 1), static_cast<int32>(Size - 1));
	const FString Text(Converted.Length(), Converted.Get());
	switch (Data[0] % 3)
	{
	case 0:
		WriteCatalog(Text);
		break;
	case 1:
		BuildFunctionPatch(Data + 1, Size - 1);
		break;
	default:
		BuildTablePatch(Text);
		break;
	}
	return 0;
}
