/*
 * Drives asset creation through two bound hooks, one that allows a single folder and one that
 * makes cooked names long. Three attempts cover a refusal by the hook, a name that just fits and a
 * name one character too long. The recorded calls show that the hook is asked even for the asset
 * that later fails on length.
 */
#include "EditorTestFixture.h"

#include "Editor/EditorHookSlots.h"
#include "IAssetTools.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using AssetTools = FEditorTestFixture;

TEST_F(AssetTools, CreationAsksTheSlotThenChecksTheCookedPathLength)
{
	TArray<FString> Asked;
	FEditorHookSlots::AssetCreation.BindLambda([&Asked](UClass* Class, const FString& PackageName, FString& OutError)
	{
		Asked.Add(Class->GetName() + TEXT(" ") + PackageName);
		OutError = TEXT("create assets inside your own folder");
		// The message is set even when the answer is yes, so success shows in the returned asset,
		// not in an empty Error.
		return PackageName.StartsWith(TEXT("/Game/Mine/"));
	});
	FEditorHookSlots::CookPath.BindLambda([](const FString& Package, FString& OutCooked)
	{
		// The padding puts the 260 limit within reach of short asset names.
		OutCooked = FString::ChrN(240, TEXT('c')) + Package;
		return true;
	});
	FString Error;
	EXPECT_EQ(IAssetTools::Get().CreateAsset(TEXT("Theirs"), TEXT("/Game/Theirs"), UObject::StaticClass(), Error), nullptr);
	EXPECT_EQ(Error, TEXT("create assets inside your own folder"));
	// The refusal came before the package was made, so none may be found.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Theirs/Theirs")), nullptr);

	// 240 + "/Game/Mine/" (11) + the name: 9 characters fit, 10 do not.
	UObject* Fits = IAssetTools::Get().CreateAsset(TEXT("ABCDEFGHI"), TEXT("/Game/Mine"), UObject::StaticClass(), Error);
	ASSERT_NE(Fits, nullptr) << Utf8(Error);
	EXPECT_TRUE(Fits->HasAllFlags(EObjectFlags(RF_Public | RF_Standalone | RF_Transactional)));
	EXPECT_TRUE(Fits->GetOutermost()->IsDirty());
	EXPECT_EQ(IAssetTools::Get().CreateAsset(TEXT("ABCDEFGHIJ"), TEXT("/Game/Mine"), UObject::StaticClass(), Error), nullptr);
	EXPECT_TRUE(Error.Contains(TEXT("261 characters long, more than 260"))) << Utf8(Error);
	// The length check also precedes package creation, so the failed attempt leaves nothing
	// behind.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Mine/ABCDEFGHIJ")), nullptr);
	// The slot hears the name of the package each new asset would make.
	EXPECT_EQ(Asked, (TArray<FString>{TEXT("Object /Game/Theirs/Theirs"), TEXT("Object /Game/Mine/ABCDEFGHI"), TEXT("Object /Game/Mine/ABCDEFGHIJ")}));
}
