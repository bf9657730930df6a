/*
 * Decides which classes a picker may offer and builds the picker from them. Loaded classes come
 * from the object iterator, unloaded Blueprints from asset registry tags wrapped as
 * IUnloadedBlueprintData. Both kinds pass the same chain, which stops at the first refusal: the
 * Blueprint base option, the option filters, then the global filter. BuildPickerModel gathers both
 * lists, while CreateClassViewer makes buttons from the loaded classes.
 */
#include "ClassViewerModule.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "UObject/WeakObjectPtr.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SBoxPanel.h"

namespace
{
	class FUnloadedBlueprintData : public IUnloadedBlueprintData
	{
	public:
		FUnloadedBlueprintData(const FString& InClassPath, const UClass* InNativeParent, uint32 InFlags)
			: ClassPath(InClassPath), NativeParent(InNativeParent), Flags(InFlags)
		{
		}
		bool HasAnyClassFlags(uint32 InFlagsToCheck) const override { return (Flags & InFlagsToCheck) != 0; }
		// A zero mask passes here but fails HasAnyClassFlags. With Flags 5 and mask 3 the overlap
		// is 1, so "any" is true and "all" is false.
		bool HasAllClassFlags(uint32 InFlagsToCheck) const override { return (Flags & InFlagsToCheck) == InFlagsToCheck; }
		// Inclusive, as UClass::IsChildOf is: asking for the native parent itself gives true.
		bool IsChildOf(const UClass* InClass) const override { return NativeParent && InClass && NativeParent->IsChildOf(InClass); }
		const UClass* GetNativeParent() const override { return NativeParent; }
		FString GetClassPathName() const override { return ClassPath; }
		// Keeps what follows the last dot, so "/Game/A.A_C" gives A_C; a path without a dot is
		// returned whole.
		FName GetClassName() const override
		{
			FString Name = ClassPath;
			int32 Dot = INDEX_NONE;
			if (Name.FindLastChar(TEXT('.'), Dot))
			{
				Name.RightChopInline(Dot + 1);
			}
			return FName(*Name);
		}

	private:
		FString ClassPath;
		// Null when the tag was absent or named a class that is not in memory; IsChildOf then
		// answers false for every class.
		const UClass* NativeParent;
		uint32 Flags;
	};

	// Class must not be null; IsClassAllowed tests that before calling.
	bool IsBlueprintBase(const UClass* Class)
	{
		return !Class->HasAnyClassFlags(CLASS_Deprecated | CLASS_NewerVersionExists | CLASS_Interface) && Class->GetMetaData(TEXT("IsBlueprintBase")) != TEXT("false");
	}

	FString StripObjectPathQuotes(const FString& Value)
	{
		// Tags may hold export text ("Class'/Game/A.A_C'").
		int32 Quote = INDEX_NONE;
		if (Value.FindChar(TEXT('\''), Quote) && Value.EndsWith(TEXT("'")))
		{
			// For the text above, Quote is 5 and the length 18, so this takes 18 - 5 - 2 = 11
			// characters from index 6: "/Game/A.A_C".
			return Value.Mid(Quote + 1, Value.Len() - Quote - 2);
		}
		return Value;
	}
}

EFilterReturn::Type FClassViewerFilterFuncs::IfInChildOfClassesSet(const TSet<const UClass*>& InSet, const UClass* InClass) const
{
	// An empty set gets its own answer, so a filter can tell "nothing to compare with" from a
	// refusal. A null class fails against a non-empty set.
	if (InSet.Num() == 0)
	{
		return EFilterReturn::NoItems;
	}
	for (const UClass* Parent : InSet)
	{
		if (InClass && InClass->IsChildOf(Parent))
		{
			return EFilterReturn::Passed;
		}
	}
	return EFilterReturn::Failed;
}

bool FClassViewerModule::IsClassAllowed(const FClassViewerInitializationOptions& Options, const UClass* Class) const
{
	// The null test must come first, because IsBlueprintBase dereferences the class.
	if (!Class || (Options.bIsBlueprintBaseOnly && !IsBlueprintBase(Class)))
	{
		return false;
	}
	const TSharedRef<FClassViewerFilterFuncs> Funcs = MakeShared<FClassViewerFilterFuncs>();
	for (const TSharedRef<IClassViewerFilter>& Filter : Options.ClassFilters)
	{
		if (!Filter->IsClassAllowed(Options, Class, Funcs))
		{
			return false;
		}
	}
	// Without a registered global filter, passing the option filters is enough.
	return !GlobalFilter.IsValid() || GlobalFilter->IsClassAllowed(Options, Class, Funcs);
}

bool FClassViewerModule::IsUnloadedClassAllowed(const FClassViewerInitializationOptions& Options, const TSharedRef<const IUnloadedBlueprintData>& Data) const
{
	if (Options.bIsBlueprintBaseOnly && Data->HasAnyClassFlags(CLASS_Deprecated | CLASS_NewerVersionExists | CLASS_Interface))
	{
		return false;
	}
	const TSharedRef<FClassViewerFilterFuncs> Funcs = MakeShared<FClassViewerFilterFuncs>();
	for (const TSharedRef<IClassViewerFilter>& Filter : Options.ClassFilters)
	{
		if (!Filter->IsUnloadedClassAllowed(Options, Data, Funcs))
		{
			return false;
		}
	}
	return !GlobalFilter.IsValid() || GlobalFilter->IsUnloadedClassAllowed(Options, Data, Funcs);
}

TSharedPtr<const IUnloadedBlueprintData> FClassViewerModule::MakeUnloadedBlueprintData(const FAssetData& Asset)
{
	FString GeneratedClass;
	// Only this tag is required. A missing parent leaves a null NativeParent, and missing flags
	// parse as 0.
	if (!Asset.GetTagValue(TEXT("GeneratedClass"), GeneratedClass) || GeneratedClass.IsEmpty())
	{
		return nullptr;
	}
	FString NativeParentPath;
	Asset.GetTagValue(TEXT("NativeParentClass"), NativeParentPath);
	// FindObject looks only among objects already in memory, so describing an asset never loads
	// its parent.
	const UClass* NativeParent = NativeParentPath.IsEmpty() ? nullptr : FindObject<UClass>(nullptr, *StripObjectPathQuotes(NativeParentPath));
	FString FlagsText;
	Asset.GetTagValue(TEXT("ClassFlags"), FlagsText);
	// Parsing as 64 bits before narrowing accepts flags printed as signed or unsigned:
	// "-2147483648" and "2147483648" both become 0x80000000.
	return MakeShared<FUnloadedBlueprintData>(StripObjectPathQuotes(GeneratedClass), NativeParent, static_cast<uint32>(FCString::Atoi64(*FlagsText)));
}

FClassPickerModel FClassViewerModule::BuildPickerModel(const FClassViewerInitializationOptions& Options) const
{
	FClassPickerModel Model;
	for (TObjectIterator<UClass> It; It; ++It)
	{
		if (IsClassAllowed(Options, *It))
		{
			Model.Classes.Add(*It);
		}
	}
	Model.Classes.Sort([](const UClass& A, const UClass& B) { return A.GetName() < B.GetName(); });
	if (Options.bShowUnloadedBlueprints)
	{
		TArray<FAssetData> Blueprints;
		// The last argument also includes assets whose class derives from Blueprint.
		IAssetRegistry::Get().GetAssetsByClass(TEXT("Blueprint"), Blueprints, true);
		for (const FAssetData& Asset : Blueprints)
		{
			const TSharedPtr<const IUnloadedBlueprintData> Data = MakeUnloadedBlueprintData(Asset);
			// A Blueprint whose generated class is in memory was already judged by the loop over
			// loaded classes, so it is skipped here rather than listed twice.
			if (Data.IsValid() && !FindObject<UClass>(nullptr, *Data->GetClassPathName()) && IsUnloadedClassAllowed(Options, Data.ToSharedRef()))
			{
				Model.UnloadedClassPaths.Add(Data->GetClassPathName());
			}
		}
		Model.UnloadedClassPaths.Sort();
	}
	return Model;
}

TSharedRef<SWidget> FClassViewerModule::CreateClassViewer(const FClassViewerInitializationOptions& Options, const FOnClassPicked& OnClassPicked)
{
	TSharedRef<SVerticalBox> List = SNew(SVerticalBox);
	// The range binds to a member of the returned model, which keeps that temporary alive for the
	// whole loop.
	for (UClass* Class : BuildPickerModel(Options).Classes)
	{
		// The button may outlive the class, so it holds no strong or raw pointer. If the class is
		// gone by the time of the click, the delegate receives null.
		TWeakObjectPtr<UClass> WeakClass = Class;
		List->AddSlot().AutoHeight()[SNew(SButton).Text(FText::FromString(Class->GetName())).OnClicked_Lambda([WeakClass, OnClassPicked]()
			{
				OnClassPicked.ExecuteIfBound(WeakClass.Get());
				return FReply::Handled();
			})];
	}
	return List;
}

IMPLEMENT_MODULE(FClassViewerModule, ClassViewer)
