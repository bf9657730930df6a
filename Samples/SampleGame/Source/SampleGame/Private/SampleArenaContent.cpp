/*
 * Assembles two Blueprint assets in code, a rules class with one integer variable and a function
 * library with three functions, then saves them and describes them in a contract. The constructor
 * does all the building and keeps the Blueprints for Save and the generated classes for Publish.
 * Function bodies are written as script expressions through FScriptAssembler, in the nested order
 * in which the script is evaluated. Publish decides what Mods may do with each member by setting
 * flags on its record; a member without a flag is only listed.
 */
#include "SampleArenaContent.h"

#include "SampleBlueprintParts.h"

#include "Kismet/BlueprintFunctionLibrary.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet/KismetStringLibrary.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet/KismetTextLibrary.h"
#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelPropertyText.h"
#include "UObject/Package.h"

namespace
{
	using SampleBlueprintParts::FBlueprintParts;

	// Both paths are relative to the content folder: Save joins them to the folder it is given,
	// and Files returns them as they are.
	const TCHAR* const RulesFile = TEXT("Blueprints/BP_ArenaRules.uasset");
	const TCHAR* const LibraryFile = TEXT("Blueprints/BFL_Arena.uasset");

	// Finds the record of Class by its path, ignoring case, or appends a new one marked as coming
	// from the host. The reference points into the Contract.Types array, and a later call that
	// appends may move that array, so finish with one record before asking for the next.
	FQuorvelTypeInfo& TypeOf(UQuorvelContract& Contract, const UClass* Class)
	{
		const FString Path = Class->GetPathName();
		for (FQuorvelTypeInfo& Type : Contract.Types)
		{
			if (Type.ClassPath.ToString().Equals(Path, ESearchCase::IgnoreCase))
			{
				return Type;
			}
		}
		FQuorvelTypeInfo& Type = Contract.Types.AddDefaulted_GetRef();
		Type.ClassPath = FSoftClassPath(Class);
		Type.SourceModId = TEXT("host");
		return Type;
	}

	// Ancestors run from the direct parent up to UObject; for the function library that is
	// BlueprintFunctionLibrary, then Object. The list is reset first, so describing a type again
	// does not duplicate entries. Class needs a parent, which rules out UObject itself.
	void Describe(FQuorvelTypeInfo& Type, const UClass* Class)
	{
		Type.StableId = Class->GetName();
		Type.ParentClassPath = Class->GetSuperClass()->GetPathName();
		Type.Ancestors.Reset();
		for (const UClass* Super = Class->GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
		{
			Type.Ancestors.Add(Super->GetPathName());
		}
	}

	// A member record of Class as the type compiler writes it; the record replaces one of the same
	// name and kind.
	FQuorvelMemberInfo& Member(FQuorvelTypeInfo& Type, const UClass* Class, FName Name, EQuorvelMemberKind Kind)
	{
		// Dropping the old record also drops its permission flags, so the caller has to set again
		// each one it wants on the returned record.
		Type.Members.RemoveAll([Name, Kind](const FQuorvelMemberInfo& Old) { return Old.Name == Name && Old.Kind == Kind; });
		FQuorvelMemberInfo& Record = Type.Members.AddDefaulted_GetRef();
		Record.Name = Name;
		Record.Kind = Kind;
		Record.Access = EQuorvelAccess::Public;
		if (Kind == EQuorvelMemberKind::Function)
		{
			// The lookup includes inherited functions, which is why the declaring class is taken
			// from the function's owner and not from Class.
			const UFunction* Function = Class->FindFunctionByName(Name);
			check(Function != nullptr);
			Record.DeclaringClass = Function->GetOwnerClass()->GetPathName();
			Record.Signature = FunctionSignatureText(Function);
		}
		else
		{
			const FProperty* Property = Class->FindPropertyByName(Name);
			check(Property != nullptr);
			Record.DeclaringClass = Property->GetOwnerClass()->GetPathName();
			Record.Signature = PropertyTypeText(Property);
		}
		return Record;
	}
}

FSampleArenaContent::FSampleArenaContent(const FString& InRoot)
	: Root(InRoot)
{
	FBlueprintParts RulesParts(Root + TEXT("Blueprints/BP_ArenaRules"), UObject::StaticClass());
	RulesParts.AddVariable(TEXT("RoundLimit"), EPropertyFlags(CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly));
	// Finish links the class before it writes defaults, since the variable has no offset in the
	// default object until then. RoundLimit starts at 3.
	RulesParts.Finish({{TEXT("RoundLimit"), 3}});
	RulesBlueprint = RulesParts.Blueprint;
	Rules = RulesParts.Class;

	FBlueprintParts LibraryParts(Root + TEXT("Blueprints/BFL_Arena"), UBlueprintFunctionLibrary::StaticClass());
	LibraryBlueprint = LibraryParts.Blueprint;
	LibraryBlueprint->BlueprintType = BPTYPE_FunctionLibrary;
	const EFunctionFlags Static = EFunctionFlags(FUNC_Public | FUNC_BlueprintCallable | FUNC_Static);
	{
		// Score is passed by reference, so the caller's own variable changes: a Score of 4 comes
		// back as 5.
		UFunction* AddScore = FScriptAssembler::CreateFunction(LibraryParts.Class, TEXT("AddScore"), Static);
		FProperty* Score = FScriptAssembler::AddProperty<int32>(AddScore, TEXT("Score"), SampleBlueprintParts::OutFlags);
		FScriptAssembler::LinkFunction(AddScore);
		FScriptAssembler A(AddScore);
		// Let takes the property, the destination and then the value expression; here the value is
		// Add_IntInt called with Score and 1.
		A.Let(Score).LocalOut(Score).CallMath(UKismetMathLibrary::StaticClass()->FindFunctionByName(TEXT("Add_IntInt"))).LocalOut(Score).IntConst(1).EndParms();
		A.Return().Nothing().EndOfScript();
		A.Finish();
	}
	{
		UFunction* Reset = FScriptAssembler::CreateFunction(LibraryParts.Class, TEXT("ResetArena"), Static);
		FScriptAssembler::AddProperty<int32>(Reset, TEXT("Code"), CPF_Parm);
		FScriptAssembler::LinkFunction(Reset);
		FScriptAssembler A(Reset);
		// The body returns at once; the function exists for its signature, and Code is never read.
		A.Return().Nothing().EndOfScript();
		A.Finish();
	}
	{
		// Announce(Message): "Arena announcement: " and the text as the player's language shows it,
		// in the log of Blueprint messages.
		UFunction* Announce = FScriptAssembler::CreateFunction(LibraryParts.Class, TEXT("Announce"), Static);
		FProperty* Message = FScriptAssembler::AddProperty<FText>(Announce, TEXT("Message"), CPF_Parm);
		FScriptAssembler::LinkFunction(Announce);
		const auto Native = [](UClass* Class, const TCHAR* Name) { return Class->FindFunctionByName(Name); };
		FScriptAssembler A(Announce);
		// The calls nest: PrintString receives no world context object, and its text is the result
		// of Concat_StrStr, whose second argument is the result of Conv_TextToString. The first
		// EndParms closes the conversion and the next one the concatenation.
		A.CallMath(Native(UKismetSystemLibrary::StaticClass(), TEXT("PrintString"))).NoObject();
		A.CallMath(Native(UKismetStringLibrary::StaticClass(), TEXT("Concat_StrStr"))).StringConst(TEXT("Arena announcement: "));
		A.CallMath(Native(UKismetTextLibrary::StaticClass(), TEXT("Conv_TextToString"))).Local(Message).EndParms();
		A.EndParms();
		// These are PrintString's bPrintToScreen and bPrintToLog, so the message goes to the log
		// and not onto the screen.
		A.BoolConst(false).BoolConst(true).EndParms();
		A.Return().Nothing().EndOfScript();
		A.Finish();
	}
	// Linking waits until all three functions have been added to the class. The library has no
	// variables, hence no defaults.
	LibraryParts.Finish({});
	Library = LibraryParts.Class;
}

// Stops at the first asset that cannot be saved; an asset saved before it stays on disk.
bool FSampleArenaContent::Save(const FString& ContentFolder, FString& OutError) const
{
	const TPair<UBlueprint*, const TCHAR*> Assets[] = {{RulesBlueprint, RulesFile}, {LibraryBlueprint, LibraryFile}};
	for (const TPair<UBlueprint*, const TCHAR*>& Asset : Assets)
	{
		if (!UPackage::SavePackage(Asset.Key->GetOutermost(), Asset.Key, RF_Standalone, *(ContentFolder / Asset.Value)))
		{
			OutError = TEXT("cannot save ") + Asset.Key->GetOutermost()->GetName();
			return false;
		}
	}
	return true;
}

TArray<FString> FSampleArenaContent::Files()
{
	return {RulesFile, LibraryFile};
}

void FSampleArenaContent::Publish(UQuorvelContract& Contract) const
{
	FQuorvelTypeInfo& RulesType = TypeOf(Contract, Rules);
	Describe(RulesType, Rules);
	RulesType.bAllowInheritance = true;
	RulesType.bAllowModDescendants = true;
	RulesType.bAllowInstantiation = true;
	// Only reading is granted, in line with the variable's read-only Blueprint flag.
	Member(RulesType, Rules, TEXT("RoundLimit"), EQuorvelMemberKind::Property).bReadable = true;

	FQuorvelTypeInfo& LibraryType = TypeOf(Contract, Library);
	Describe(LibraryType, Library);
	Member(LibraryType, Library, TEXT("AddScore"), EQuorvelMemberKind::Function).bCallable = true;
	Member(LibraryType, Library, TEXT("Announce"), EQuorvelMemberKind::Function).bCallable = true;
	// Listed without bCallable, unlike the two functions above.
	Member(LibraryType, Library, TEXT("ResetArena"), EQuorvelMemberKind::Function);

	// OnModStart and OnModStop are native events that Blueprints implement, not call.
	const UClass* Entry = UQuorvelEntry::StaticClass();
	FQuorvelTypeInfo& EntryType = TypeOf(Contract, Entry);
	Describe(EntryType, Entry);
	for (const TCHAR* Event : {TEXT("OnModStart"), TEXT("OnModStop")})
	{
		Member(EntryType, Entry, Event, EQuorvelMemberKind::Function).bOverridable = true;
	}
}
