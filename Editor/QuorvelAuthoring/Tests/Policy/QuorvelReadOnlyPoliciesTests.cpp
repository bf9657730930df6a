/*
 * Tests how read-only dependency packages are registered, looked up, loaded on first demand,
 * refused and dropped again. A dependency fixture writes records and their sidecars to disk and
 * registers them for one contract object in the shared FQuorvelReadOnlyPolicyRegistry; the tests
 * then question that registry through the QuorvelAssetPolicy functions. Registration must come
 * before any lookup, and it leaves each record's Policy empty until FindPolicyForPackage or
 * LoadAutomaticReadOnlyPolicy asks for it. The recurring rule is that doubt means refusal: a bad
 * sidecar, another contract object or a registry under replacement makes packages read-only and
 * unreadable. The last test covers how recorded source paths are resolved on disk.
 */
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Common/QuorvelEditorPaths.h"
#include "QuorvelDependencyFixture.h"
#include "QuorvelProtectionFixture.h"
#include "CoreTestStrings.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Engine/Texture.h"
#include "QuorvelPolicyTestTypes.h"
#include "HAL/FileManager.h"
#include "JsonObjectConverter.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <filesystem>

namespace
{
	using QuorvelReadOnlyPolicies = FQuorvelProtectionFixture;
	using namespace QuorvelAssetPolicy;

	constexpr const TCHAR* Rock = TEXT("/Game/Deps/T_Rock");
	constexpr const TCHAR* Arena = TEXT("/Game/Deps/Maps/Arena");
	constexpr const TCHAR* AssetClass = TEXT("/Script/QuorvelAuthoringTests.QuorvelPolicyTestAsset");
	constexpr const TCHAR* WorldClass = TEXT("/Script/Engine.World");

	// Joins the expected message without a separator, so Reason has to end with whatever stands
	// before the package name.
	FString Sidecar(const TCHAR* Reason, const FString& Package)
	{
		return FString(BaselinePrefix) + Reason + Package;
	}

	// Gives the map two kinds of source: one package listed by its full name, and one root that
	// covers what lies below it. The lookup test needs both, and the commit test sets other maps'
	// roots against this one.
	FQuorvelAssetInfo ArenaPolicy()
	{
		FQuorvelAssetInfo Policy = FQuorvelDependencyFixture::ReadOnlyPolicy(Arena, WorldClass);
		Policy.MapPackages = {FString(Arena)};
		Policy.MapSourcePackages = {TEXT("/Game/Deps/Maps/__ExternalActors__/Arena/A/B/Door")};
		Policy.MapSourceRoots = {TEXT("/Game/Deps/Maps/Arena_Parts")};
		return Policy;
	}

	// Adds one field that is neither public nor editable, so that a verified record has something
	// to hide while Health is shown.
	FQuorvelAssetInfo RockPolicy()
	{
		FQuorvelAssetInfo Policy = FQuorvelDependencyFixture::ReadOnlyPolicy(Rock, AssetClass);
		// This reference points into the Fields array, so nothing may be added to that array while
		// it is in use.
		FQuorvelAssetFieldInfo& Hidden = Policy.Fields.AddDefaulted_GetRef();
		Hidden.Path = TEXT("Settings");
		Hidden.bPublic = false;
		// Must be cleared here, because a sidecar that holds an editable field is refused as a
		// whole.
		Hidden.bEditable = false;
		return Policy;
	}

	// A registry holding Rock and Arena, from sidecars on disk.
	class QuorvelRegisteredDependencies : public FQuorvelProtectionFixture
	{
	protected:
		// The base SetUp runs first because it provides the Contract that Register binds to. Both
		// records are added before the single Register call, and a failed assertion here keeps the
		// test body from running.
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			Dependencies.Add(RockPolicy());
			Dependencies.Add(ArenaPolicy());
			FString Error;
			ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Utf8(Error);
		}

		// Looks the record up without loading its sidecar, which lets tests check that Policy is
		// still empty. The result is dereferenced unchecked, so call it only while Rock is
		// registered for this Contract.
		FQuorvelDependencyPolicyRecord& RegisteredRock() const { return *FindAutomaticReadOnlyPolicy(*Contract, Rock); }

		FQuorvelDependencyFixture Dependencies;
	};
}

// Refusing a change needs only the registered package name, while showing a field needs the
// sidecar's contents. The first half therefore asks only about changes and finds Policy still
// empty; the second half triggers the load.
TEST_F(QuorvelRegisteredDependencies, PackagesAreReadOnlyAtOnceAndTheirRecordLoadsOnFirstDemand)
{
	UQuorvelPolicyTestAsset* Asset = MakeAsset<UQuorvelPolicyTestAsset>(Rock, TEXT("T_Rock"));
	FString Error;
	EXPECT_TRUE(IsAutomaticReadOnlyPackage(*Contract, Rock));
	EXPECT_TRUE(IsAutomaticReadOnlyObject(*Contract, Asset));
	EXPECT_FALSE(CanEdit(*Contract, Asset, nullptr, FString()));
	EXPECT_FALSE(CanModifyAsset(*Contract, Asset));
	EXPECT_FALSE(CanReimportAsset(*Contract, Asset, Error));
	EXPECT_EQ(Error, TEXT("QV2414: SDK reimport refused: /Game/Deps/T_Rock.T_Rock :: automatic dependency is read-only or unavailable"));
	// Has to stay ahead of the first FindPolicyForPackage call, which fills Policy.
	EXPECT_FALSE(RegisteredRock().Policy.IsValid()) << "no change reads the sidecar";

	// Error still holds the reimport refusal; clearing it lets the later check prove that a
	// successful load leaves no text.
	Error.Reset();
	const FQuorvelAssetInfo* Loaded = FindPolicyForPackage(*Contract, Rock, &Error);
	ASSERT_NE(Loaded, nullptr) << Utf8(Error);
	EXPECT_EQ(Error, FString());
	// Comparing the serialized text checks everything a sidecar stores in one step, without naming
	// each field.
	EXPECT_EQ(FQuorvelDependencyFixture::SidecarText(*Loaded), FQuorvelDependencyFixture::SidecarText(RockPolicy()));
	// Comparing pointers shows that the second lookup returns the record already loaded, not an
	// equal copy.
	EXPECT_EQ(FindPolicyForPackage(*Contract, TEXT("/game/deps/t_rock")), Loaded) << "the same record, any case";

	// Read through the verified record: the visible field shows, the hidden one does not.
	EXPECT_TRUE(CanRead(*Contract, Asset, UQuorvelPolicyTestAsset::StaticClass()->FindPropertyByName(TEXT("Health")), FString()));
	EXPECT_FALSE(CanRead(*Contract, Asset, UQuorvelPolicyTestAsset::StaticClass()->FindPropertyByName(TEXT("Settings")), FString()));
	// Health was readable just above, yet it cannot be edited: visibility in a dependency never
	// implies write access.
	EXPECT_FALSE(CanEdit(*Contract, Asset, UQuorvelPolicyTestAsset::StaticClass()->FindPropertyByName(TEXT("Health")), FString()));
}

TEST_F(QuorvelRegisteredDependencies, LookupCoversMapFamiliesAndSourceRootsButNotContractPackages)
{
	const FQuorvelDependencyPolicyRecord* Map = FindAutomaticReadOnlyPolicy(*Contract, Arena);
	ASSERT_NE(Map, nullptr);
	struct FCase
	{
		const TCHAR* Package;
		bool bCovered;
	};
	// A source root matches whole path segments below it, at any depth and in any case. With the
	// root "/Game/Deps/Maps/Arena_Parts", "Arena_Parts/Cell_0" is covered, the root itself is not,
	// and "Arena_PartsExtra/Cell_0" is not, because the matching text is followed by "E" and not
	// by a slash.
	const FCase Cases[] = {
		{TEXT("/Game/Deps/Maps/__ExternalActors__/Arena/A/B/Door"), true},
		{TEXT("/GAME/DEPS/MAPS/__EXTERNALACTORS__/ARENA/A/B/DOOR"), true},
		{TEXT("/Game/Deps/Maps/Arena_Parts/Cell_0"), true},
		{TEXT("/game/deps/maps/arena_parts/Sub/Cell_1"), true},
		{TEXT("/Game/Deps/Maps/Arena_Parts"), false},
		{TEXT("/Game/Deps/Maps/Arena_PartsExtra/Cell_0"), false},
		{TEXT("/Game/Elsewhere/T_Rock"), false},
		{TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		// A covered source package must yield the map's own record, the same pointer as for Arena,
		// since sources have no records of their own.
		EXPECT_EQ(FindAutomaticReadOnlyPolicy(*Contract, Case.Package), Case.bCovered ? Map : nullptr) << Utf8(Case.Package);
		EXPECT_EQ(IsReadOnlyDependencyPackage(*Contract, Case.Package), Case.bCovered) << Utf8(Case.Package);
	}

	// From here on the Contract gains its own records, first for a package under a source root and
	// then for one registered directly. In both cases the Contract's record wins over the
	// registry.
	Publish(TEXT("/Game/Deps/Maps/Arena_Parts/Cell_0"), WorldClass, true, true);
	EXPECT_FALSE(IsReadOnlyDependencyPackage(*Contract, TEXT("/Game/Deps/Maps/Arena_Parts/Cell_0"))) << "the Contract's own record governs";
	Publish(Rock, AssetClass, true, true);
	EXPECT_FALSE(IsReadOnlyDependencyPackage(*Contract, Rock));
	// Publish appends, so the newest record is the last one. The pointer is compared at once
	// because further growth of AssetPolicies could move the elements.
	EXPECT_EQ(FindPolicyForPackage(*Contract, Rock), &Contract->AssetPolicies.Last());
	EXPECT_FALSE(RegisteredRock().Policy.IsValid()) << "a Contract record is never merged with the sidecar";
}

// The registry is tied to one contract object by identity, not by content. Reloaded carries the
// same AssetPolicies and still gets no record, and every package asked about counts as read-only,
// even one that was never registered.
TEST_F(QuorvelRegisteredDependencies, AnotherContractObjectFailsClosed)
{
	UQuorvelContract* Reloaded = NewObject<UQuorvelContract>(GetTransientPackage());
	Reloaded->AssetPolicies = Contract->AssetPolicies;
	FString Error;
	EXPECT_EQ(FindAutomaticReadOnlyPolicy(*Reloaded, Rock), nullptr);
	EXPECT_TRUE(IsReadOnlyDependencyPackage(*Reloaded, Rock));
	EXPECT_TRUE(IsReadOnlyDependencyPackage(*Reloaded, TEXT("/QV_Hello/Mine"))) << "answered as a registry being replaced";
	EXPECT_EQ(LoadAutomaticReadOnlyPolicy(*Reloaded, Rock, &Error), nullptr);
	EXPECT_EQ(Error, DependencyPolicyUnavailable);
	Error.Reset();
	EXPECT_EQ(FindPolicyForPackage(*Reloaded, Rock, &Error), nullptr);
	EXPECT_EQ(Error, DependencyPolicyUnavailable);
	EXPECT_FALSE(CanEdit(*Reloaded, MakeAsset<UQuorvelPolicyTestAsset>(Rock, TEXT("T_Rock")), nullptr, FString()));
	// Questions asked through the wrong contract must not load the record as a side effect.
	EXPECT_FALSE(RegisteredRock().Policy.IsValid());

	// A registry bound to no Contract (an SDK without "sdk.json") covers nothing for anyone.
	FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
	EXPECT_FALSE(IsReadOnlyDependencyPackage(*Reloaded, Rock));
	EXPECT_EQ(LoadAutomaticReadOnlyPolicy(*Reloaded, Rock, &Error), nullptr);
}

// Contrasts the two kinds of reset. Reset(true) drops the records and refuses every package asked
// about, the Contract's own included; Reset(false) leaves an empty registry that refuses nothing.
TEST_F(QuorvelRegisteredDependencies, AResetMarkingReplacementRefusesEverythingAndFreesTheRecords)
{
	// Loads the sidecar first, so that the reset has a loaded record to let go of and not just an
	// unread one.
	ASSERT_NE(FindPolicyForPackage(*Contract, Rock), nullptr);
	// Lists this record by object path as one the registry appended to the Contract. Reset removes
	// the listed records, so of the two published here only "/Game/Own" remains.
	FQuorvelReadOnlyPolicyRegistry::Get().AddedContractRecords.Add(Publish(TEXT("/Game/Deps/Added"), AssetClass, true, false).ObjectPath);
	Publish(TEXT("/Game/Own"), AssetClass, true, true);

	FQuorvelReadOnlyPolicyRegistry::Get().Reset(true);
	FString Error;
	// Even the Contract's own record is withheld during a replacement, and the error text tells
	// this refusal apart from a package that simply has no policy.
	EXPECT_EQ(FindPolicyForPackage(*Contract, TEXT("/Game/Own"), &Error), nullptr);
	EXPECT_EQ(Error, DependencyPolicyUnavailable);
	EXPECT_TRUE(IsReadOnlyDependencyPackage(*Contract, TEXT("/Game/Own")));
	EXPECT_FALSE(CanRead(*Contract, MakeAsset<UQuorvelPolicyTestAsset>(TEXT("/QV_Hello/T_Mine"), TEXT("T_Mine")), nullptr, FString()));
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	EXPECT_TRUE(Registry.PoliciesByPackage.IsEmpty() && Registry.MapBySourcePackage.IsEmpty() && Registry.MapSourceRoots.IsEmpty());
	EXPECT_FALSE(Registry.ContractHolder.IsValid());
	ASSERT_EQ(Contract->AssetPolicies.Num(), 1) << "only the appended record leaves the Contract";
	EXPECT_EQ(Contract->AssetPolicies[0].PackagePath, TEXT("/Game/Own"));

	FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
	Error.Reset();
	EXPECT_FALSE(IsReadOnlyDependencyPackage(*Contract, Rock));
	EXPECT_EQ(FindPolicyForPackage(*Contract, Rock, &Error), nullptr);
	// A null policy with empty text means "not covered", while a null policy with text means
	// "refused". Callers need both values to tell the two apart.
	EXPECT_EQ(Error, FString()) << "an empty registry covers nothing";
}

// Each case registers a good record whose sidecar or source is wrong in one way. Register still
// succeeds because it does not judge the contents; the first load fails, and that failure is kept
// with its text until the next registration.
TEST_F(QuorvelReadOnlyPolicies, AFailedLoadRefusesWithItsTextAndStaysFailed)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FQuorvelAssetInfo&)> Change;
		// The cases set these flags by position, in this order: "false, true" after the lambda
		// appends a byte, and "false, false, true" drops a field.
		bool bChangeSource = false;
		bool bAppendByte = false;
		bool bDropField = false;
		// The name "LongName" in the written text becomes 1,100 units long: no name can hold it.
		bool bLongName = false;
	};
	const FCase Cases[] = {
		{"grants editing", [](FQuorvelAssetInfo& P) { P.bEditable = true; }},
		{"grants socket additions", [](FQuorvelAssetInfo& P) { P.bAllowSocketAdditions = true; }},
		{"not public", [](FQuorvelAssetInfo& P) { P.bPublic = false; }},
		{"editable field", [](FQuorvelAssetInfo& P) { P.Fields.AddDefaulted_GetRef().Path = TEXT("Settings"); }},
		{"overridable event", [](FQuorvelAssetInfo& P) { P.Events.AddDefaulted_GetRef().bOverridable = true; }},
		{"another package", [](FQuorvelAssetInfo& P) { P.PackagePath = TEXT("/Game/Deps/T_Other"); }},
		{"another class", [](FQuorvelAssetInfo& P) { P.ClassPath = TEXT("/Script/Engine.StaticMesh"); }},
		{"another map list", [](FQuorvelAssetInfo& P) { P.MapSourceRoots = {TEXT("/Game/Deps/Other")}; }},
		{"a missing field", [](FQuorvelAssetInfo&) {}, false, false, true},
		{"a sidecar of another size", [](FQuorvelAssetInfo&) {}, false, true},
		{"a changed source", [](FQuorvelAssetInfo&) {}, true},
		{"an overlong member name", [](FQuorvelAssetInfo& P) { P.Fields.AddDefaulted_GetRef().MemberName = TEXT("LongName"); }, false, false, false, true},
		{"an overlong event pin name", [](FQuorvelAssetInfo& P) { P.Events.AddDefaulted_GetRef().ExecPin = TEXT("LongName"); }, false, false, false, true},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelDependencyFixture Dependencies;
		FQuorvelDependencyPolicyRecord& Record = Dependencies.Add(RockPolicy());
		// Only this copy is altered. The registered record keeps describing the plain RockPolicy,
		// so a sidecar naming another package, class or map list disagrees with it.
		FQuorvelAssetInfo Changed = RockPolicy();
		Case.Change(Changed);
		FString Text = FQuorvelDependencyFixture::SidecarText(Changed);
		if (Case.bDropField)
		{
			// Renaming the key keeps the JSON well formed, so the refusal comes from the missing
			// field and not from a parse error.
			Text.ReplaceInline(TEXT("\"bAllowSocketAdditions\""), TEXT("\"unknownKey\""));
		}
		if (Case.bLongName)
		{
			// The quotes are part of the pattern, so only a whole value "LongName" is replaced.
			// Working on the finished text puts the overlong name into the sidecar without
			// building it in a policy first.
			Text.ReplaceInline(TEXT("\"LongName\""), *(TEXT("\"") + FString::ChrN(1100, TEXT('N')) + TEXT("\"")));
		}
		Dependencies.RewriteSidecar(Rock, Text);
		const FString SourceFile = FQuorvelDependencyFixture::SourceFile(Record);
		FString Error;
		ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Case.Name;
		if (Case.bAppendByte)
		{
			FString Ignored;
			// Written directly to the file after registration, so the sidecar is one byte longer
			// than the one that was registered.
			ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(FQuorvelDependencyFixture::SidecarFile(Record), Text + TEXT(" "), Ignored));
		}
		if (Case.bChangeSource)
		{
			FString Ignored;
			// Both texts are 27 bytes long and differ in the last letter, so comparing sizes would
			// not notice the change; the contents have to be checked.
			ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(SourceFile, TEXT("source of /Game/Deps/T_Rocx"), Ignored)) << "same size, other bytes";
		}
		// A changed source is reported with the path of that source file, every other failure with
		// the package whose sidecar was refused.
		const FString Expected = Case.bChangeSource ? FString(BaselinePrefix) + SourceChanged + Record.SourceFiles[0].Path : Sidecar(SidecarRefused, Rock);
		EXPECT_EQ(FindPolicyForPackage(*Contract, Rock, &Error), nullptr) << Case.Name;
		EXPECT_EQ(Error, Expected) << Case.Name;
		// A failed load does not release the package: it still counts as a read-only dependency,
		// and reading it is refused as well.
		EXPECT_TRUE(IsReadOnlyDependencyPackage(*Contract, Rock)) << Case.Name;
		EXPECT_FALSE(CanRead(*Contract, MakeAsset<UQuorvelPolicyTestAsset>(Rock, TEXT("T_Rock")), nullptr, FString())) << Case.Name;

		// Repairing the files does not help until the next registration.
		Dependencies.RewriteSidecar(Rock, FQuorvelDependencyFixture::SidecarText(RockPolicy()));
		FString Ignored;
		ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(SourceFile, TEXT("source of /Game/Deps/T_Rock"), Ignored));
		// Cleared so that the next check proves the stored failure text is handed out again, not
		// left over from the first call.
		Error.Reset();
		EXPECT_EQ(LoadAutomaticReadOnlyPolicy(*Contract, Rock, &Error), nullptr) << Case.Name;
		EXPECT_EQ(Error, Expected) << Case.Name;
		ASSERT_TRUE(Dependencies.Register(*Contract, Error)) << Case.Name;
		EXPECT_NE(LoadAutomaticReadOnlyPolicy(*Contract, Rock), nullptr) << Case.Name << ": a new registration starts again";
	}
}

// One bad record must keep the whole set out. Arena is valid in every case, so an empty registry
// after a failure shows that good records are not kept alongside a rejected one.
TEST_F(QuorvelReadOnlyPolicies, CommitMovesAVerifiedSetWholeOrNothing)
{
	struct FCase
	{
		const char* Name;
		// Receives the Rock record first and the second map's record after it; a null Reason means
		// that the set must be accepted.
		TFunction<void(FQuorvelAssetInfo&, FQuorvelAssetInfo&)> Change;
		const TCHAR* Reason;
	};
	// Roots are compared with Arena's "/Game/Deps/Maps/Arena_Parts". A root inside it, or the same
	// one in capitals, would give a package two owning maps and is refused. "Arena_PartsB" only
	// shares the leading text and is accepted.
	const FCase Cases[] = {
		{"map lists on a texture", [](FQuorvelAssetInfo& R, FQuorvelAssetInfo&) { R.MapSourceRoots = {TEXT("/Game/Deps/Rock")}; },
			TEXT("non-World policy contains map ownership")},
		{"nested roots of two maps",
			[](FQuorvelAssetInfo&, FQuorvelAssetInfo& M) {
				M.MapSourceRoots = {TEXT("/Game/Deps/Maps/Arena_Parts/Inner")};
			},
			TEXT("ambiguous map source roots")},
		{"one root for two maps", [](FQuorvelAssetInfo&, FQuorvelAssetInfo& M) { M.MapSourceRoots = {TEXT("/GAME/DEPS/MAPS/ARENA_PARTS")}; },
			TEXT("ambiguous map source roots")},
		{"neighbouring roots", [](FQuorvelAssetInfo&, FQuorvelAssetInfo& M) { M.MapSourceRoots = {TEXT("/Game/Deps/Maps/Arena_PartsB")}; }, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelDependencyFixture Dependencies;
		FQuorvelAssetInfo RockRecord = RockPolicy();
		FQuorvelAssetInfo Second = FQuorvelDependencyFixture::ReadOnlyPolicy(TEXT("/Game/Deps/Maps/Second"), WorldClass);
		Case.Change(RockRecord, Second);
		Dependencies.Add(ArenaPolicy());
		Dependencies.Add(RockRecord);
		Dependencies.Add(Second);
		FString Error;
		EXPECT_EQ(Dependencies.Register(*Contract, Error), Case.Reason == nullptr) << Case.Name;
		const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
		if (Case.Reason != nullptr)
		{
			EXPECT_EQ(Error, FString(BaselinePrefix) + Case.Reason) << Case.Name;
			EXPECT_TRUE(Registry.PoliciesByPackage.IsEmpty() && Registry.MapSourceRoots.IsEmpty() && !Registry.ContractHolder.IsValid()) << Case.Name;
			// A rejected set leaves the registry refusing, not empty and permissive.
			EXPECT_TRUE(Registry.bPolicyRegistryUnavailable) << Case.Name << ": the registration stays unavailable";
		}
		else
		{
			// The three are Arena, Rock and the second map.
			EXPECT_EQ(Registry.PoliciesByPackage.Num(), 3) << Case.Name;
			EXPECT_EQ(Registry.ContractHolder.Get(), Contract) << Case.Name;
		}
	}
}

// A recorded source is a root name plus a relative path. The text is checked first, and the
// location it really leads to must then still lie inside the root.
TEST_F(QuorvelReadOnlyPolicies, RecordedSourcesResolveInsideTheirRoots)
{
	const FString Sdk = QuorvelEditorPaths::NormalizeDirectory(FPaths::ProjectDir());
	const FString Editor = QuorvelEditorPaths::NormalizeDirectory(FPaths::RootDir());
	const FString Invalid = FString(BaselinePrefix) + InvalidSourcePath;
	struct FCase
	{
		const TCHAR* Root;
		FString Path;
		FString Expected;
		FString Error;
	};
	// Root names ignore case, but an unknown or empty one is refused. So are parent steps,
	// backslashes, drive letters, leading slashes, tabs and line breaks. The length limit is
	// inclusive: 240 characters pass and 241 do not.
	const FCase Cases[] = {
		{TEXT("sdk"), TEXT("Content/A.uasset"), Sdk / TEXT("Content/A.uasset"), FString()},
		{TEXT("SDK"), TEXT("Content/A.uasset"), Sdk / TEXT("Content/A.uasset"), FString()},
		{TEXT("Editor"), TEXT("Engine/Content/B.uasset"), Editor / TEXT("Engine/Content/B.uasset"), FString()},
		{TEXT("game"), TEXT("Content/A.uasset"), FString(), Invalid},
		{TEXT(""), TEXT("Content/A.uasset"), FString(), Invalid},
		{TEXT("sdk"), TEXT("Content/../../A.uasset"), FString(), Invalid},
		{TEXT("sdk"), TEXT("Content\\A.uasset"), FString(), Invalid},
		{TEXT("sdk"), TEXT("C:/A.uasset"), FString(), Invalid},
		{TEXT("sdk"), TEXT("/Content/A.uasset"), FString(), Invalid},
		{TEXT("sdk"), TEXT("Content/A\tB.uasset"), FString(), Invalid},
		{TEXT("sdk"), TEXT("Content/A\nB.uasset"), FString(), Invalid},
		{TEXT("sdk"), TEXT("Content/A\rB.uasset"), FString(), Invalid},
		{TEXT("sdk"), FString::ChrN(241, TEXT('a')), FString(), Invalid},
		{TEXT("sdk"), FString::ChrN(240, TEXT('a')), Sdk / FString::ChrN(240, TEXT('a')), FString()},
	};
	for (const FCase& Case : Cases)
	{
		FString Path;
		FString Error;
		EXPECT_EQ(ResolveRecordedSourcePath({Case.Root, Case.Path, FString(), 0}, Path, Error), Case.Error.IsEmpty()) << Utf8(Case.Path);
		EXPECT_EQ(Error, Case.Error) << Utf8(Case.Path);
		// Path is compared only on success; these cases promise nothing about its value after a
		// refused text.
		if (Case.Error.IsEmpty())
		{
			EXPECT_EQ(Path, Case.Expected) << Utf8(Case.Path);
		}
	}

	// A link inside the project leads out of it.
	const FString Outside = Workspace.Root() / TEXT("Outside");
	IFileManager::Get().MakeDirectory(*Outside, true);
	// "Linked/A.uasset" passes every check on the text, so only following the link shows that it
	// leaves the root. The call throws if "Linked" already exists, so the project directory must
	// not contain one.
	std::filesystem::create_directory_symlink(Utf8(Outside), Utf8(FPaths::ProjectDir() / TEXT("Linked")));
	FString Path;
	FString Error;
	EXPECT_FALSE(ResolveRecordedSourcePath({TEXT("sdk"), TEXT("Linked/A.uasset"), FString(), 0}, Path, Error));
	EXPECT_EQ(Error, FString(BaselinePrefix) + SourceEscapesRoot + TEXT("Linked/A.uasset"));
	// On an escape, Path still holds the joined path as recorded, not the target of the link.
	EXPECT_EQ(Path, Sdk / TEXT("Linked/A.uasset"));
}
