/*
 * Tests the class viewer module's filtering and its picker, using the engine's own reflection
 * classes as the hierarchy: UClass and UScriptStruct derive from UStruct, which derives from
 * UObject. FBaseFilter serves as global or option filter, and UnloadedBlueprint fakes the registry
 * tags of a Blueprint, so no real asset is needed. The fixture unregisters the global filter after
 * each test, since the module outlives them.
 */
#include "EditorTestFixture.h"
#include "SlateTestFixture.h"

#include "ClassViewerModule.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"

namespace
{
	class ClassViewer : public FEditorTestFixture
	{
	protected:
		void TearDown() override
		{
			// The filter goes first, so that no later test is judged by it; the base fixture is
			// torn down last.
			Module().UnregisterGlobalClassViewerFilter();
			SlateTest::ResetSlate();
			FEditorTestFixture::TearDown();
		}
		static FClassViewerModule& Module() { return FModuleManager::LoadModuleChecked<FClassViewerModule>(TEXT("ClassViewer")); }
	};

	// Allows the classes below one base, loaded or not, and records what it was asked.
	class FBaseFilter : public IClassViewerFilter
	{
	public:
		explicit FBaseFilter(const UClass* InBase) : Base(InBase) {}
		bool IsClassAllowed(const FClassViewerInitializationOptions&, const UClass* InClass, TSharedRef<FClassViewerFilterFuncs> Funcs) override
		{
			// The set holds one class, so the answer is Passed or Failed here, not NoItems.
			return Funcs->IfInChildOfClassesSet(TSet<const UClass*>{Base}, InClass) == EFilterReturn::Passed;
		}
		bool IsUnloadedClassAllowed(const FClassViewerInitializationOptions&, const TSharedRef<const IUnloadedBlueprintData> Data, TSharedRef<FClassViewerFilterFuncs>) override
		{
			// Recorded before the verdict, so refused classes are listed too. Queries about loaded
			// classes are not recorded.
			Asked.Add(Data->GetClassPathName());
			return Data->IsChildOf(Base) && !Data->HasAnyClassFlags(CLASS_Abstract);
		}
		const UClass* Base;
		TArray<FString> Asked;
	};

	// Paths are written in quoted export form, so MakeUnloadedBlueprintData has to strip them
	// before the parent lookup can succeed.
	FAssetData UnloadedBlueprint(const TCHAR* GeneratedClass, const TCHAR* NativeParent, uint32 Flags)
	{
		FAssetData Asset;
		Asset.TagsAndValues.Add(TEXT("GeneratedClass"), FString(TEXT("/Script/Engine.BlueprintGeneratedClass'")) + GeneratedClass + TEXT("'"));
		Asset.TagsAndValues.Add(TEXT("NativeParentClass"), FString(TEXT("/Script/CoreUObject.Class'")) + NativeParent + TEXT("'"));
		Asset.TagsAndValues.Add(TEXT("ClassFlags"), FString::FromInt(static_cast<int32>(Flags)));
		return Asset;
	}
}

TEST_F(ClassViewer, TheGlobalFilterDecidesLoadedAndUnloadedClasses)
{
	const TSharedRef<FBaseFilter> Filter = MakeShared<FBaseFilter>(UClass::StaticClass());
	Module().RegisterGlobalClassViewerFilter(Filter);
	FClassViewerInitializationOptions Options;
	EXPECT_TRUE(Module().IsClassAllowed(Options, UClass::StaticClass()));
	EXPECT_FALSE(Module().IsClassAllowed(Options, UObject::StaticClass()));

	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* NativeParent;
		uint32 Flags;
		bool bAllowed;
	};
	// A derives from the filter's base. B's parent, Object, lies above that base. C has the right
	// parent but is abstract. D names a parent that cannot be found, so its NativeParent is null.
	const FCase Cases[] = {
		{TEXT("/Game/A.A_C"), TEXT("/Script/CoreUObject.Class"), 0, true},
		{TEXT("/Game/B.B_C"), TEXT("/Script/CoreUObject.Object"), 0, false},
		{TEXT("/Game/C.C_C"), TEXT("/Script/CoreUObject.Class"), CLASS_Abstract, false},
		{TEXT("/Game/D.D_C"), TEXT("/Script/NoSuch.Parent"), 0, false},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<const IUnloadedBlueprintData> Data = FClassViewerModule::MakeUnloadedBlueprintData(UnloadedBlueprint(Case.Name, Case.NativeParent, Case.Flags));
		ASSERT_TRUE(Data.IsValid()) << SlateTest::Utf8(Case.Name);
		EXPECT_EQ(Module().IsUnloadedClassAllowed(Options, Data.ToSharedRef()), Case.bAllowed) << SlateTest::Utf8(Case.Name);
	}
	// The options carry no filters and leave the Blueprint base test off, so all four cases reach
	// the global filter, in table order.
	EXPECT_EQ(Filter->Asked.Num(), 4);
	EXPECT_EQ(Filter->Asked[0], TEXT("/Game/A.A_C"));
	// An asset without tags has no generated class and yields null.
	EXPECT_FALSE(FClassViewerModule::MakeUnloadedBlueprintData(FAssetData()).IsValid());
}

TEST_F(ClassViewer, ThePickerOffersWhatEveryFilterAllowsAndPicksByClick)
{
	// The global filter is wider than the option filter: UScriptStruct is below UStruct but not
	// below UClass, so its absence shows that passing one filter is not enough. UObject fails
	// both.
	Module().RegisterGlobalClassViewerFilter(MakeShared<FBaseFilter>(UStruct::StaticClass()));
	FClassViewerInitializationOptions Options;
	Options.ClassFilters.Add(MakeShared<FBaseFilter>(UClass::StaticClass()));
	const FClassPickerModel Model = Module().BuildPickerModel(Options);
	EXPECT_TRUE(Model.Classes.Contains(UClass::StaticClass()));
	EXPECT_FALSE(Model.Classes.Contains(UScriptStruct::StaticClass())) << "the option filter refuses it";
	EXPECT_FALSE(Model.Classes.Contains(UObject::StaticClass()));

	UClass* Picked = nullptr;
	const TSharedRef<SWidget> Picker = Module().CreateClassViewer(Options, FOnClassPicked::CreateLambda([&Picked](UClass* Class) { Picked = Class; }));
	FWidgetHarness Harness(Picker);
	// Buttons are labelled with GetName, which has no U prefix, so UClass appears as "Class".
	ASSERT_TRUE(Harness.Click(Harness.FindByText(TEXT("Class")).ToSharedRef()));
	EXPECT_EQ(Picked, UClass::StaticClass());
}
