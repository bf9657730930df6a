/*
 * Covers two checks made on objects in memory. The first compares resident dependencies with the
 * records carried by the read-only registry, which must have been registered for the very Contract
 * that asks. The second judges an edited preview by the record of its source, before anything is
 * applied. Both report the first obstacle as text, and the tests compare that text exactly, so a
 * changed message or a changed order of checks shows up here.
 */
#include "Policy/QuorvelLoadedValidation.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelDependencyFixture.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"

#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelAssetPolicy;

	using QuorvelLoadedValidation = FQuorvelProtectionFixture;
}

TEST_F(QuorvelLoadedValidation, ResidentDependenciesMustEqualTheirVerifiedRecords)
{
	FString Error;
	EXPECT_TRUE(ValidateLoadedAutomaticDependencies(*Contract, Error)) << "a registry bound to no Contract has nothing to check";

	UQuorvelPolicyTestTexts* Dependency = MakeAsset<UQuorvelPolicyTestTexts>(TEXT("/Game/Deps/DA_Dep"), TEXT("DA_Dep"));
	// Set before the snapshot is taken, so Stone becomes the recorded baseline.
	Dependency->Title = TEXT("Stone");
	FQuorvelDependencyFixture Dependencies;
	// The dependency's record is its snapshot, carried by the registry rather than the Contract.
	Dependencies.Add(PublishSnapshot(Dependency, false));
	// PublishSnapshot also leaves its record in the Contract. Clearing the list after the record
	// was handed over makes the registry the sole source for it.
	Contract->AssetPolicies.Reset();
	// This map has a record but is not loaded, so the collection below returns the data asset
	// alone and validation still passes.
	FQuorvelAssetInfo Map = FQuorvelDependencyFixture::ReadOnlyPolicy(TEXT("/Game/Deps/M_Far"), WorldClassPath);
	Map.MapPackages = {TEXT("/Game/Deps/M_Far")};
	Map.MapSourcePackages = {TEXT("/Game/Deps/M_Far/Ext_1")};
	Map.MapSourceRoots = {TEXT("/Game/Deps/M_Far")};
	Dependencies.Add(Map);
	ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Utf8(Error);

	TArray<UObject*> Objects;
	ASSERT_TRUE(CollectLoadedAutomaticDependencies(*Contract, Objects, &Error)) << Utf8(Error);
	EXPECT_EQ(Objects, TArray<UObject*>{Dependency});
	EXPECT_TRUE(ValidateLoadedAutomaticDependencies(*Contract, Error)) << Utf8(Error);

	// Differs from the baseline in case alone. FString's == ignores case, so a comparison built on
	// it would miss this change.
	Dependency->Title = TEXT("STONE");
	EXPECT_FALSE(ValidateLoadedAutomaticDependencies(*Contract, Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(FieldValidationFailed) + TEXT("/Game/Deps/DA_Dep :: Title (value is read-only)")));
	// Put back so that the next failure can come only from the map's package.
	Dependency->Title = TEXT("Stone");
	EXPECT_TRUE(ValidateLoadedAutomaticDependencies(*Contract, Error)) << Utf8(Error);

	// An external actor package of a map whose map is not resident is not trusted alone.
	MakeAsset<UQuorvelPolicyTestTexts>(TEXT("/Game/Deps/M_Far/Ext_1"), TEXT("Ext_1"));
	// Ext_1 lies in the map's family, so the error names the missing map M_Far and not the package
	// that was loaded.
	EXPECT_FALSE(ValidateLoadedAutomaticDependencies(*Contract, Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(BaselinePrefix) + NoResidentSourceAsset + TEXT("/Game/Deps/M_Far")));

	// A registry built for another Contract object trusts nothing.
	UQuorvelContract* Reloaded = NewObject<UQuorvelContract>(GetTransientPackage());
	Error.Reset();
	EXPECT_FALSE(CollectLoadedAutomaticDependencies(*Reloaded, Objects, &Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(DependencyPolicyUnavailable)));
	ReplaceRegistry();
	// After the registry is replaced the original Contract is refused too, unlike the first call
	// of this test, which passed before anything had been registered.
	EXPECT_FALSE(ValidateLoadedAutomaticDependencies(*Contract, Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(DependencyPolicyUnavailable)));
}

TEST_F(QuorvelLoadedValidation, APreviewIsJudgedAsTheSourceWouldBeAfterTheApply)
{
	UQuorvelPolicyTestTexts* Source = MakeAsset<UQuorvelPolicyTestTexts>(TEXT("/Game/Preview/DA_Look"), TEXT("DA_Look"));
	Source->Health = 3;
	FString Error;
	// The copy is made while Health is 3 and lives in the transient package. Messages about it
	// still name the source's path, since the source's record governs it.
	UQuorvelPolicyTestTexts* Preview = DuplicateObject(Source, GetTransientPackage(), FName(TEXT("DA_Look_Preview")));
	EXPECT_TRUE(ValidatePreview(*Contract, Source, Preview, Error)) << "content no record governs is applied freely";

	FQuorvelAssetInfo& Record = PublishSnapshot(Source, true);
	FQuorvelAssetFieldInfo* Health = Record.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("Health"); });
	ASSERT_NE(Health, nullptr);
	// Locking the field alone changes nothing yet, because the preview still holds the baseline
	// value 3.
	Health->bEditable = false;
	EXPECT_TRUE(ValidatePreview(*Contract, Source, Preview, Error)) << Utf8(Error);

	Preview->Title = TEXT("Authored");
	EXPECT_TRUE(ValidatePreview(*Contract, Source, Preview, Error)) << "an editable field may change: " << Utf8(Error);
	// Title stays changed as well, but it is editable, so Health is the one field reported.
	Preview->Health = 4;
	EXPECT_FALSE(ValidatePreview(*Contract, Source, Preview, Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(FieldValidationFailed) + TEXT("/Game/Preview/DA_Look :: Health (value is read-only)")));
	EXPECT_EQ(Source->Health, 3) << "the source is never changed";
	UObject* Answer = nullptr;
	EXPECT_EQ(FObjectHookSlots::QueryPreviewSource(Preview, Answer), EPreviewSourceState::NotPreview) << "the probe's record is gone afterwards";

	// Health still differs here, yet the error is about the whole source: the asset's own flag is
	// checked before its fields.
	Record.bEditable = false;
	EXPECT_FALSE(ValidatePreview(*Contract, Source, Preview, Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(PreviewSourceReadOnly) + Source->GetPathName()));

	UObject* Stranger = NewObject<UQuorvelPolicyTestAsset>(GetTransientPackage());
	// A missing source and an object of another class get the same answer. Source is still
	// read-only at this point, so compatibility is tested before the read-only flag.
	for (const TPair<const UObject*, const UObject*>& Pair : {TPair<const UObject*, const UObject*>(nullptr, Preview), TPair<const UObject*, const UObject*>(Source, Stranger)})
	{
		EXPECT_FALSE(ValidatePreview(*Contract, Pair.Key, Pair.Value, Error));
		EXPECT_EQ(Utf8(Error), Utf8(FString(IncompatiblePreview)));
	}
}

// The probe with everything inside it is bounded: 65,536 objects are validated, one more is
// refused before any field is captured.
TEST_F(QuorvelLoadedValidation, APreviewIsBoundedToSixtyFiveThousandFiveHundredAndThirtySixObjects)
{
	UQuorvelPolicyTestTexts* Source = MakeAsset<UQuorvelPolicyTestTexts>(TEXT("/Game/Preview/DA_Crowd"), TEXT("DA_Crowd"));
	PublishSnapshot(Source, true);
	UQuorvelPolicyTestTexts* Preview = DuplicateObject(Source, GetTransientPackage(), FName(TEXT("DA_Crowd_Preview")));
	// Counting starts at 1 because the preview itself is one of the objects: 1 + 65,535 inner ones
	// make exactly 65,536. The object added after the first check is number 65,537.
	for (int32 Index = 1; Index < MaxPreviewObjects; ++Index)
	{
		NewObject<UQuorvelPolicyTestAsset>(Preview);
	}
	FString Error;
	EXPECT_TRUE(ValidatePreview(*Contract, Source, Preview, Error)) << Utf8(Error);
	NewObject<UQuorvelPolicyTestAsset>(Preview);
	EXPECT_FALSE(ValidatePreview(*Contract, Source, Preview, Error));
	EXPECT_EQ(Utf8(Error), Utf8(FString(PreviewTooLarge)));
}
