/*
 * Checks how the policies of an SDK's read-only dependencies are registered from its policy index,
 * and how failures are reported. A test publishes the fixture's dependencies as an index with its
 * manifest and sidecars, alters one of these before or after writing, registers, and compares the
 * exact error and the state of the shared registry. Registration checks binding, digests, records
 * and sizes, while a sidecar's content is read on first demand. Neighbouring tests cover the
 * payload check and the editor baselines, which are applied to the Contract directly.
 */
#include "Workspace/QuorvelPolicyIndex.h"
#include "Workspace/QuorvelEditorBaselines.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "EditorTestFixture.h"
#include "QuorvelDependencyFixture.h"
#include "QuorvelPolicyIndexFixture.h"
#include "QuorvelPolicyIndexTextAgreement.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelWorkspaceFixture.h"

#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <functional>

namespace
{
	using namespace QuorvelSDKOffline;

	// Three dependencies and the paths around their maps. YardActor lies under YardRoot and is
	// also listed by name, while Field has a root but no listed actor, so both ways of finding a
	// map's policy get used.
	constexpr const TCHAR* Rock = TEXT("/Game/Deps/DA_Rock");
	constexpr const TCHAR* Yard = TEXT("/Game/Deps/Maps/Yard");
	constexpr const TCHAR* YardActor = TEXT("/Game/__ExternalActors__/Deps/Maps/Yard/A1");
	constexpr const TCHAR* YardRoot = TEXT("/Game/__ExternalActors__/Deps/Maps/Yard");
	constexpr const TCHAR* Field = TEXT("/Game/Deps/Maps/Field");
	constexpr const TCHAR* FieldRoot = TEXT("/Game/__ExternalActors__/Deps/Maps/Field");
	constexpr const TCHAR* WorldClass = TEXT("/Script/Engine.World");

	// Builds the full error text from a bare reason. The tests compare whole strings, so a failure
	// caught by a different check than intended does not pass.
	FString Baseline(const FString& Reason)
	{
		return FString(QuorvelAssetPolicy::BaselinePrefix) + Reason;
	}

	// A World policy whose only map package is the map itself. SourcePackages lists packages that
	// belong to the map by name, Roots the folders whose content belongs to it.
	FQuorvelAssetInfo MapPolicy(const TCHAR* Map, TArray<FString> SourcePackages, TArray<FString> Roots)
	{
		FQuorvelAssetInfo Policy = FQuorvelDependencyFixture::ReadOnlyPolicy(Map, WorldClass);
		Policy.MapPackages = {FString(Map)};
		Policy.MapSourcePackages = MoveTemp(SourcePackages);
		Policy.MapSourceRoots = MoveTemp(Roots);
		return Policy;
	}

	// An SDK workspace whose SDK publishes three dependencies (an asset and two maps, one with an
	// external actor and a source root) through its policy index.
	class QuorvelPolicyIndexTest : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			Workspace.UseInProcess();
			Contract = Workspace.MakeContract();
			FString Error;
			// The index is bound to an editor build, so it has to carry the id of the editor that
			// runs the tests or registration would refuse it.
			ASSERT_TRUE(ReadEditorBuildId(BuildId, Error)) << ToDisplay(Error);
			// The order matters to tests with two failures in one index: Rock comes before Yard
			// and Yard before Field, and the earlier record's failure is the one reported.
			Dependencies.Add(FQuorvelDependencyFixture::ReadOnlyPolicy(Rock, UQuorvelPolicyTestAsset::StaticClass()->GetPathName()));
			Dependencies.Add(MapPolicy(Yard, {YardActor}, {YardRoot}));
			Dependencies.Add(MapPolicy(Field, {}, {FieldRoot}));
		}
		void TearDown() override
		{
			// The registry is one object for the whole process. Without the reset, the next test
			// would start with this test's policies.
			ResetReadOnlyPolicies(false);
			FEditorTestFixture::TearDown();
		}

		// Gives a new fixture from the current dependencies, so alterations made to one do not
		// carry over to the next. Tests change the returned object and then call Write, which puts
		// it on disk.
		FQuorvelPolicyIndexFixture Publish() const { return FQuorvelPolicyIndexFixture(Dependencies, FQuorvelWorkspaceFixture::ContractId, BuildId); }

		FQuorvelWorkspaceFixture Workspace;
		FQuorvelDependencyFixture Dependencies;
		UQuorvelContract* Contract = nullptr;
		FString BuildId;
	};
}

TEST_F(QuorvelPolicyIndexTest, RegistersEveryIndexedDependencyWithoutReadingASidecar)
{
	Publish().Write();
	// A sidecar with the right size but other content passes registration: it is not read yet.
	FQuorvelDependencyPolicyRecord* Record = Dependencies.Find(Rock);
	FString Sidecar;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Sidecar, *FQuorvelDependencyFixture::SidecarFile(*Record)));
	// Exchanges one character for another, so the length stays the same and only the content
	// differs. The choice between tab and space makes sure that something changes even where a
	// space already stood.
	Sidecar[Sidecar.Len() - 2] = Sidecar[Sidecar.Len() - 2] == TEXT(' ') ? TEXT('\t') : TEXT(' ');
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Sidecar, *FQuorvelDependencyFixture::SidecarFile(*Record)));

	FString Error;
	ASSERT_TRUE(RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	EXPECT_TRUE(QuorvelAssetPolicy::IsDependencyPolicyAvailable());
	ASSERT_EQ(Registry.PoliciesByPackage.Num(), 3);
	for (const TCHAR* Package : {Rock, Yard, Field})
	{
		// The registry holds a record for each package, with its Policy pointer empty until
		// somebody asks for the policy.
		const TUniquePtr<FQuorvelDependencyPolicyRecord>* Found = Registry.PoliciesByPackage.Find(FName(Package));
		ASSERT_NE(Found, nullptr) << ToDisplay(Package);
		EXPECT_FALSE((*Found)->Policy.IsValid()) << "nothing is loaded at registration";
		EXPECT_TRUE(QuorvelAssetPolicy::IsAutomaticReadOnlyPackage(*Contract, Package));
	}
	// Packages that belong to a map resolve to the map's policy. The actor is listed by name,
	// whereas b2 is listed nowhere and is found only through Field's root, here in lower case to
	// show that case is ignored.
	EXPECT_EQ(QuorvelAssetPolicy::FindAutomaticReadOnlyPolicy(*Contract, YardActor)->PackagePath, Yard);
	EXPECT_EQ(QuorvelAssetPolicy::FindAutomaticReadOnlyPolicy(*Contract, FString(FieldRoot).ToLower() + TEXT("/b2"))->PackagePath, Field);
	EXPECT_EQ(QuorvelAssetPolicy::FindAutomaticReadOnlyPolicy(*Contract, FieldRoot), nullptr) << "a root itself is not under the root";

	// The first demand reads the sidecar and notices the changed character. Yard's sidecar still
	// loads, so one refused sidecar does not spoil the others.
	EXPECT_EQ(QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Contract, Rock, &Error), nullptr);
	EXPECT_EQ(Error, Baseline(QuorvelAssetPolicy::SidecarRefused + FString(Rock)));
	EXPECT_NE(QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Contract, Yard, &Error), nullptr) << ToDisplay(Error);
}

TEST_F(QuorvelPolicyIndexTest, ASidecarThatGrantsEditingFailsOnFirstDemandAndThePackageStaysReadOnly)
{
	FQuorvelAssetInfo Granting = FQuorvelDependencyFixture::ReadOnlyPolicy(Rock, UQuorvelPolicyTestAsset::StaticClass()->GetPathName());
	Granting.bEditable = true;
	// Rewritten before Publish, so that the index is made for this sidecar and registration has
	// nothing to object to. Only reading its content reveals that it allows editing.
	Dependencies.RewriteSidecar(Rock, FQuorvelDependencyFixture::SidecarText(Granting));
	Publish().Write();
	FString Error;
	ASSERT_TRUE(RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	EXPECT_EQ(QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Contract, Rock, &Error), nullptr);
	EXPECT_EQ(Error, Baseline(QuorvelAssetPolicy::SidecarRefused + FString(Rock)));
	// The refusal must not release the package: with no policy loaded, it still counts as
	// read-only.
	EXPECT_TRUE(QuorvelAssetPolicy::IsAutomaticReadOnlyPackage(*Contract, Rock));
}

TEST_F(QuorvelPolicyIndexTest, AHostileIndexLeavesTheRegistryUnavailable)
{
	using FIndex = FQuorvelPolicyIndexFixture;
	// Tamper changes a newly published fixture before it is written, and Expected is the complete
	// error that registration must then give.
	struct FCase
	{
		const char* Name;
		std::function<void(FIndex&)> Tamper;
		FString Expected;
	};
	const FString OtherDigest = FString::ChrN(64, TEXT('a'));
	// Works on a copy of the array, so the index changes only when SetArrayField stores the
	// shortened copy. The plans keep the package, which leaves the index one record short of them.
	auto RemoveRecord = [](FIndex& Index, const TCHAR* Package) {
		TArray<TSharedPtr<FJsonValue>> Packages = Index.Index->GetArrayField(TEXT("packages"));
		Packages.RemoveAll([Package](const TSharedPtr<FJsonValue>& Value) { return Value->AsObject()->GetStringField(TEXT("packagePath")) == Package; });
		Index.Index->SetArrayField(TEXT("packages"), Packages);
	};
	// The cases go from the outside in: the binding, the digests, the index as a whole, single
	// records, and then rules between maps. A case with several faults also pins which of them is
	// reported.
	const FCase Cases[] = {
		{"binding version 2", [](FIndex& I) { I.Binding->SetNumberField(TEXT("version"), 2); }, Baseline(IndexReason::Binding)},
		{"no serializer version", [](FIndex& I) { I.Binding->RemoveField(TEXT("serializerVersion")); }, Baseline(IndexReason::Binding)},
		{"another Contract", [&OtherDigest](FIndex& I) { I.Binding->SetStringField(TEXT("contractId"), OtherDigest); }, Baseline(IndexReason::Binding)},
		{"another editor build", [](FIndex& I) { I.Binding->SetStringField(TEXT("editorBuildId"), TEXT("other-build")); }, Baseline(IndexReason::Binding)},
		{"another index file", [](FIndex& I) { I.Binding->SetStringField(TEXT("indexFile"), TEXT("resources/SDKPolicyBaselines/other.json")); },
			Baseline(IndexReason::Binding)},
		{"a binding that is no object", [](FIndex& I) { I.BindingValue = MakeShared<FJsonValueString>(TEXT("policies")); }, Baseline(IndexReason::Binding)},
		{"a wrong index digest",
			[&OtherDigest](FIndex& I) {
				// The index's manifest entry has to exist before its digest can be changed. The
				// flag then keeps that entry through the second Write in the loop below, which
				// would otherwise record the right digest again.
				I.Write();
				I.bKeepIndexEntry = true;
				I.FilesEntry(TEXT("resources/SDKPolicyBaselines/index.json"))->SetStringField(TEXT("sha256"), OtherDigest);
			},
			Baseline(FString(IndexReason::PayloadMismatch) + TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json"))},
		{"a wrong source digest",
			[&OtherDigest](FIndex& I) {
				// Binding and index get the same wrong digest, so they agree with each other and
				// only the comparison with the source manifest itself can fail.
				I.Binding->SetStringField(TEXT("sourceManifestSha256"), OtherDigest);
				I.Index->SetStringField(TEXT("sourceManifestSha256"), OtherDigest);
			},
			Baseline(IndexReason::SourceDigest)},
		{"an index of another Contract", [&OtherDigest](FIndex& I) { I.Index->SetStringField(TEXT("contractId"), OtherDigest); }, Baseline(IndexReason::Coverage)},
		{"one record fewer", [&RemoveRecord](FIndex& I) { RemoveRecord(I, Field); }, Baseline(IndexReason::Coverage)},
		{"a record outside the plan", [](FIndex& I) { I.Record(Field)->SetStringField(TEXT("packagePath"), TEXT("/Game/Deps/Maps/Other")); },
			Baseline(IndexReason::InvalidRecord)},
		{"one package twice", [](FIndex& I) { I.Record(Field)->SetStringField(TEXT("packagePath"), FString(Yard).ToUpper()); }, Baseline(IndexReason::InvalidRecord)},
		{"policyBytes 1", [](FIndex& I) { I.Record(Rock)->SetNumberField(TEXT("policyBytes"), 1); }, Baseline(IndexReason::InvalidRecord)},
		{"policyBytes 67,108,865", [](FIndex& I) { I.Record(Rock)->SetNumberField(TEXT("policyBytes"), 67108865); }, Baseline(IndexReason::InvalidRecord)},
		{"policyBytes 2.5", [](FIndex& I) { I.Record(Rock)->SetNumberField(TEXT("policyBytes"), 2.5); }, Baseline(IndexReason::InvalidRecord)},
		{"a policy file of another name", [](FIndex& I) { I.Record(Rock)->SetStringField(TEXT("policyFile"), TEXT("resources/SDKPolicyBaselines/rock.json")); },
			Baseline(IndexReason::InvalidRecord)},
		{"no map packages", [](FIndex& I) { I.Record(Rock)->RemoveField(TEXT("mapPackages")); }, Baseline(IndexReason::InvalidRecord)},
		{"a source outside its root",
			[](FIndex& I) { I.Record(Rock)->GetArrayField(TEXT("sourceFiles"))[0]->AsObject()->SetStringField(TEXT("path"), TEXT("../Outside.uasset")); },
			Baseline(IndexReason::InvalidRecord)},
		{"a manifest entry of another size", [](FIndex& I) { I.FilesEntry(I.Record(Rock)->GetStringField(TEXT("policyFile")))->SetNumberField(TEXT("bytes"), 3); },
			Baseline(IndexReason::SidecarManifest)},
		{"a non-World record with a map root",
			[](FIndex& I) { I.Record(Rock)->SetArrayField(TEXT("mapSourceRoots"), {MakeShared<FJsonValueString>(TEXT("/Game/Deps/Rocks"))}); },
			Baseline(IndexReason::NonWorldMaps)},
		{"a non-World record with a map root before a record outside the plan",
			[](FIndex& I) {
				// Two faults in one index. Rock's record comes first, so its map root is reported
				// although the fault in Field's record belongs to an earlier kind of check.
				I.Record(Rock)->SetArrayField(TEXT("mapSourceRoots"), {MakeShared<FJsonValueString>(TEXT("/Game/Deps/Rocks"))});
				I.Record(Field)->SetStringField(TEXT("packagePath"), TEXT("/Game/Deps/Maps/Other"));
			},
			Baseline(IndexReason::NonWorldMaps)},
		{"one external actor in two map families",
			[](FIndex& I) { I.Record(Field)->SetArrayField(TEXT("mapSourcePackages"), {MakeShared<FJsonValueString>(YardActor)}); }, Baseline(IndexReason::MapFamily)},
		{"nested roots of two maps",
			[](FIndex& I) { I.Record(Field)->SetArrayField(TEXT("mapSourceRoots"), {MakeShared<FJsonValueString>(FString(YardRoot) + TEXT("/Sub"))}); },
			Baseline(IndexReason::MapRoots)},
		{"a root above another map's root",
			[](FIndex& I) { I.Record(Field)->SetArrayField(TEXT("mapSourceRoots"), {MakeShared<FJsonValueString>(TEXT("/Game/__ExternalActors__/Deps"))}); },
			Baseline(IndexReason::MapRoots)},
		{"the same root for two maps, in other letters",
			[](FIndex& I) { I.Record(Field)->SetArrayField(TEXT("mapSourceRoots"), {MakeShared<FJsonValueString>(FString(YardRoot).ToUpper())}); },
			Baseline(IndexReason::MapRoots)},
		// Records read one by one from the text: a record that is not JSON fails the index as a
		// whole, before any rule of the records or of their count.
		{"a record that repeats a member",
			[](FIndex& I) { I.EditIndexText = [](const FString& Text) { return Text.Replace(TEXT("\"classPath\""), TEXT("\"classPath\": \"/x\", \"classPath\"")); }; },
			Baseline(FString(IndexReason::PayloadMismatch) + TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json"))},
		{"a record with two commas after a record outside the plan, one record fewer",
			[&RemoveRecord](FIndex& I) {
				// Three faults at once: the count is short, Rock's record is outside the plan, and
				// the text is not valid JSON. The broken text must win, although it comes after
				// Rock's record.
				RemoveRecord(I, Field);
				I.Record(Rock)->SetStringField(TEXT("packagePath"), TEXT("/Game/Deps/Other"));
				I.EditIndexText = [](const FString& Text) {
					// Searching from the end puts the double comma into the last remaining record,
					// so a reader that goes record by record has already met Rock's fault when it
					// gets there.
					const int32 Last = Text.Find(TEXT("\"classPath\""), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
					return Text.Left(Last) + TEXT("\"extra\": 1,,") + Text.RightChop(Last);
				};
			},
			Baseline(FString(IndexReason::PayloadMismatch) + TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json"))},
		{"plans that differ", [](FIndex& I) { I.SdkPlan.Pop(); }, Baseline(TEXT("prepared dependency plan differs from SDK"))},
		{"a plan that repeats a package",
			[](FIndex& I) {
				// Both plans gain the same package, once in lower case, so they still agree with
				// each other. What is left to refuse is the repetition, which is recognised
				// without regard to case.
				I.PreparedPlan.Add(FString(Rock).ToLower());
				I.SdkPlan.Add(Rock);
			},
			Baseline(TEXT("invalid dependency plan"))},
	};
	for (const FCase& Case : Cases)
	{
		// Published anew for each case, so a case does not inherit the faults of the one before.
		FIndex Index = Publish();
		Case.Tamper(Index);
		Index.Write();
		FString Error;
		EXPECT_FALSE(RegisterAutomaticReadOnlyPolicies(Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		// A refused index closes everything: no record is kept, not even those before the faulty
		// one, and a package that no plan mentions counts as read-only too.
		EXPECT_FALSE(QuorvelAssetPolicy::IsDependencyPolicyAvailable()) << Case.Name;
		EXPECT_TRUE(FQuorvelReadOnlyPolicyRegistry::Get().PoliciesByPackage.IsEmpty()) << Case.Name;
		EXPECT_TRUE(QuorvelAssetPolicy::IsAutomaticReadOnlyPackage(*Contract, TEXT("/Game/Anything"))) << Case.Name;
	}

	// A sidecar one byte longer than recorded.
	Publish().Write();
	// This one is altered after writing, so index and manifest agree and only the file on disk
	// differs. The added space leaves the JSON valid, so the length alone is what registration
	// refuses.
	const FString Sidecar = FQuorvelDependencyFixture::SidecarFile(*Dependencies.Find(Yard));
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Sidecar));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text + TEXT(" "), *Sidecar));
	FString Error;
	EXPECT_FALSE(RegisterAutomaticReadOnlyPolicies(Error));
	EXPECT_EQ(Error, Baseline(IndexReason::SidecarSize));

	// The untouched publication registers.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Sidecar));
	EXPECT_TRUE(RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
}

TEST_F(QuorvelPolicyIndexTest, AnIndexOutsideThePlainLayoutRegistersTheSameRecords)
{
	const FString IndexFile = FPaths::ProjectDir() / TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json");
	// Runs the text comparison on the file now on disk, expects it to agree, and returns whether
	// the layout was plain. bPlain starts as false, so a comparison that stops early does not
	// count as a plain reading.
	const auto ReadsPlainly = [&IndexFile] {
		TArray<uint8> Bytes;
		FString Why;
		bool bPlain = false;
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *IndexFile));
		EXPECT_TRUE(QuorvelPolicyIndexTextAgrees(Bytes, Why, &bPlain)) << ToDisplay(Why);
		return bPlain;
	};
	// The index as the SDK writes it is read record by record.
	Publish().Write();
	EXPECT_TRUE(ReadsPlainly());

	// An escaped package name and a member the reader does not know: the index is read as a whole
	// document.
	FQuorvelPolicyIndexFixture Index = Publish();
	Index.Record(Yard)->SetStringField(TEXT("comment"), TEXT("kept for the map's authors"));
	// JSON allows a slash to be written as \/, so the parsed name stays the same while the text no
	// longer matches the plain spelling.
	Index.EditIndexText = [](const FString& Text) { return Text.Replace(TEXT("\"/Game/Deps/DA_Rock\""), TEXT("\"\\/Game\\/Deps\\/DA_Rock\"")); };
	Index.Write();
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *IndexFile));
	// Replace returns its input unchanged when it finds nothing, so this makes sure that the
	// escape really reached the file.
	ASSERT_TRUE(Text.Contains(TEXT("\\/Game\\/Deps\\/DA_Rock")));
	EXPECT_FALSE(ReadsPlainly());
	FString Error;
	ASSERT_TRUE(RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	ASSERT_EQ(Registry.PoliciesByPackage.Num(), 3);
	const TUniquePtr<FQuorvelDependencyPolicyRecord>* RockRecord = Registry.PoliciesByPackage.Find(FName(Rock));
	ASSERT_NE(RockRecord, nullptr);
	// The registered paths carry no backslashes, so the escapes were resolved and not copied from
	// the text.
	EXPECT_EQ((*RockRecord)->PackagePath, Rock);
	EXPECT_EQ((*RockRecord)->ObjectPath, FString(Rock) + TEXT(".DA_Rock"));
	// FindRef gives an empty name for an unknown key, so an actor that was not registered fails
	// here too.
	EXPECT_EQ(Registry.MapBySourcePackage.FindRef(FName(YardActor)), FName(Yard));
}

TEST_F(QuorvelPolicyIndexTest, AVerifiedPayloadIsTheDocumentItsManifestEntryRecords)
{
	FQuorvelPolicyIndexFixture Index = Publish();
	Index.Write();
	// Key names the entry in the SDK's manifest, and Path is the file below the project directory.
	// They differ in their leading folders and are not interchangeable.
	const FString Key = TEXT("resources/SDKPolicyBaselines/index.json");
	const FString Path = TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json");
	TSharedPtr<FJsonObject> Read;
	FString Error;
	ASSERT_TRUE(VerifyPayloadManifest(*Index.Descriptor, Key, Path, Read, Error)) << ToDisplay(Error);
	EXPECT_EQ(Read->GetArrayField(TEXT("packages")).Num(), 3);

	// Changes the descriptor in memory only. The file stays as written, so the refusal comes from
	// the recorded digest and not from the content.
	Index.FilesEntry(Key)->SetStringField(TEXT("sha256"), FString::ChrN(64, TEXT('a')));
	EXPECT_FALSE(VerifyPayloadManifest(*Index.Descriptor, Key, Path, Read, Error));
	EXPECT_EQ(Error, Baseline(FString(IndexReason::PayloadMismatch) + Path));
	// Read still held the document of the successful call, so a refusal has to clear it, or a
	// caller could go on with content that was not verified.
	EXPECT_FALSE(Read.IsValid());
	// An absent entry is reported by its key, since there is no record to check a file against,
	// whereas a mismatch names the file's path.
	EXPECT_FALSE(VerifyPayloadManifest(*Index.Descriptor, TEXT("resources/SDKPolicyBaselines/other.json"), Path, Read, Error));
	EXPECT_EQ(Error, Baseline(FString(IndexReason::PayloadAbsent) + TEXT("resources/SDKPolicyBaselines/other.json")));
}

TEST_F(QuorvelPolicyIndexTest, PolicySizesAtTheLimitsPassTheRecordRules)
{
	// Both ends of the accepted range, 2 and 67108864 bytes. Their neighbours 1 and 67108865 are
	// refused as invalid records in the test of hostile indexes, so together the tests fix the
	// limits exactly.
	for (const int64 Bytes : {int64(2), int64(67108864)})
	{
		FQuorvelPolicyIndexFixture Index = Publish();
		Index.Record(Rock)->SetNumberField(TEXT("policyBytes"), double(Bytes));
		Index.Write();
		FString Error;
		EXPECT_FALSE(RegisterAutomaticReadOnlyPolicies(Error));
		// The record rules pass; the manifest entry, measured from the real sidecar, then differs.
		EXPECT_EQ(Error, Baseline(IndexReason::SidecarManifest)) << Bytes;
	}
}

// A record's object path is its package path, a dot and its short name, and its policy file the
// payload prefix, the package path's digest and ".json", each compared without regard to case.
TEST_F(QuorvelPolicyIndexTest, ObjectPathsAndPolicyFilesMustSpellTheirPackageInAnyCase)
{
	using FIndex = FQuorvelPolicyIndexFixture;
	// Returns a function that reads one string member of Rock's record, passes it through Change
	// and stores the result. The inner lambda captures by value because the parameters are gone by
	// the time a case runs.
	const auto SetPath = [](const TCHAR* Field, TFunction<FString(const FString&)> Change) {
		return [Field, Change](FIndex& Index) { Index.Record(Rock)->SetStringField(Field, Change(Index.Record(Rock)->GetStringField(Field))); };
	};
	struct FCase
	{
		const char* Name;
		std::function<void(FIndex&)> Change;
		bool bAccepted;
	};
	// Rock's object path is /Game/Deps/DA_Rock.DA_Rock. The last 69 characters of a policy file
	// are 64 digest digits and the five of ".json", so cutting 6 removes the extension and one
	// digit. Several refused values keep the right length, so a comparison of lengths would not be
	// enough.
	const FCase Cases[] = {
		{"an object path in capitals", SetPath(TEXT("objectPath"), [](const FString& Path) { return Path.ToUpper(); }), true},
		{"a policy file whose prefix is in capitals",
			SetPath(TEXT("policyFile"), [](const FString& Path) { return Path.Left(Path.Len() - 69).ToUpper() + Path.Right(69); }), true},
		{"an object path with another short name", SetPath(TEXT("objectPath"), [](const FString& Path) { return Path.LeftChop(1) + TEXT("x"); }), false},
		{"an object path of another package", SetPath(TEXT("objectPath"), [](const FString&) { return FString(TEXT("/Game/Deps/DA_Rocx.DA_Rock")); }), false},
		{"an object path without its dot", SetPath(TEXT("objectPath"), [](const FString& Path) { return Path.Replace(TEXT("."), TEXT("_")); }), false},
		{"an object path with the short name twice", SetPath(TEXT("objectPath"), [](const FString& Path) { return Path + TEXT("DA_Rock"); }), false},
		{"a policy file with another extension", SetPath(TEXT("policyFile"), [](const FString& Path) { return Path.LeftChop(1) + TEXT("x"); }), false},
		{"a policy file one digit short", SetPath(TEXT("policyFile"), [](const FString& Path) { return Path.Left(Path.Len() - 6) + TEXT(".json"); }), false},
		{"a policy file under another prefix", SetPath(TEXT("policyFile"), [](const FString& Path) { return TEXT("x") + Path.RightChop(1); }), false},
	};
	for (const FCase& Case : Cases)
	{
		FIndex Index = Publish();
		Case.Change(Index);
		Index.Write();
		FString Error;
		EXPECT_EQ(RegisterAutomaticReadOnlyPolicies(Error), Case.bAccepted) << Case.Name;
		// An accepted index must also leave Error empty, so success with a leftover message fails
		// as well.
		EXPECT_EQ(Error, Case.bAccepted ? FString() : Baseline(IndexReason::InvalidRecord)) << Case.Name;
	}
}

// A record's members are found by name, ignoring case, wherever they stand: a record and its
// source written in reverse order with their names in capitals register as written in order.
TEST_F(QuorvelPolicyIndexTest, RecordMembersAreFoundInAnyOrderAndLetterCase)
{
	// Turns the order round by inserting each member at the front, and puts the names in capitals.
	// Nested objects are left as they are.
	const auto Rewrite = [](FJsonObject& Object) {
		TArray<TPair<FString, TSharedPtr<FJsonValue>>> Members;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : Object.Values)
		{
			Members.Insert(TPair<FString, TSharedPtr<FJsonValue>>(Member.Key.ToUpper(), Member.Value), 0);
		}
		// FString keys compare without regard to case, so the old names have to go first.
		// Otherwise each name in capitals would replace its old entry in place and the order would
		// stay.
		Object.Values.Reset();
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : Members)
		{
			Object.Values.Add(Member.Key, Member.Value);
		}
	};
	FQuorvelPolicyIndexFixture Index = Publish();
	// Field keeps its usual spelling, so one index holds records of both kinds.
	for (const TCHAR* Package : {Rock, Yard})
	{
		const TSharedRef<FJsonObject> Record = Index.Record(Package);
		// The source file entry is an object of its own, which rewriting the record does not
		// reach.
		Rewrite(*Record->GetArrayField(TEXT("sourceFiles"))[0]->AsObject());
		Rewrite(*Record);
	}
	Index.Write();
	FString Error;
	ASSERT_TRUE(RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	for (const TCHAR* Package : {Rock, Yard, Field})
	{
		// The expected values come from the dependency fixture and not from the rewritten index,
		// so a member that was overlooked shows up as a difference.
		const FQuorvelDependencyPolicyRecord* Expected = Dependencies.Find(Package);
		const TUniquePtr<FQuorvelDependencyPolicyRecord>* Found = FQuorvelReadOnlyPolicyRegistry::Get().PoliciesByPackage.Find(FName(Package));
		ASSERT_NE(Found, nullptr) << ToDisplay(Package);
		const FQuorvelDependencyPolicyRecord& Read = **Found;
		EXPECT_EQ(Read.ObjectPath, Expected->ObjectPath) << ToDisplay(Package);
		EXPECT_EQ(Read.ClassPath, Expected->ClassPath) << ToDisplay(Package);
		EXPECT_EQ(Read.PolicyFile, Expected->PolicyFile) << ToDisplay(Package);
		EXPECT_EQ(Read.PolicyBytes, Expected->PolicyBytes) << ToDisplay(Package);
		EXPECT_EQ(Read.MapSourceRoots, Expected->MapSourceRoots) << ToDisplay(Package);
		ASSERT_EQ(Read.SourceFiles.Num(), Expected->SourceFiles.Num()) << ToDisplay(Package);
		EXPECT_EQ(Read.SourceFiles[0].Path, Expected->SourceFiles[0].Path) << ToDisplay(Package);
		EXPECT_EQ(Read.SourceFiles[0].Bytes, Expected->SourceFiles[0].Bytes) << ToDisplay(Package);
	}
}

TEST_F(QuorvelPolicyIndexTest, AnEmptyPlanStillNeedsAValidIndex)
{
	// An empty set of its own, in place of the fixture's three dependencies, so that plans and
	// index list nothing.
	FQuorvelDependencyFixture None;
	FQuorvelPolicyIndexFixture Index(None, FQuorvelWorkspaceFixture::ContractId, BuildId);
	Index.Write();
	FString Error;
	EXPECT_TRUE(RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	EXPECT_TRUE(FQuorvelReadOnlyPolicyRegistry::Get().PoliciesByPackage.IsEmpty());

	// Only the index goes, while the SDK still refers to it. An absent file gives the same error
	// as one with the wrong content, and having no dependencies does not excuse it.
	IFileManager::Get().Delete(*(FPaths::ProjectDir() / TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json")));
	EXPECT_FALSE(RegisterAutomaticReadOnlyPolicies(Error));
	EXPECT_EQ(Error, Baseline(FString(IndexReason::PayloadMismatch) + TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json")));
}

TEST_F(QuorvelPolicyIndexTest, EditorBaselinesReplaceTheContractsBaselinesButNeverItsDeclarations)
{
	FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
	Policy.ObjectPath = TEXT("/Game/Blueprints/BP_Host.BP_Host");
	// The two fields share a signature and differ in the $Graph. prefix, so the case "a field
	// outside the graph" can fail only on its path. Each field is filled before the next is added,
	// because a growing array may move its elements.
	FQuorvelAssetFieldInfo& GraphField = Policy.Fields.AddDefaulted_GetRef();
	GraphField.Path = TEXT("$Graph.Speed");
	GraphField.Signature = TEXT("float");
	FQuorvelAssetFieldInfo& PlainField = Policy.Fields.AddDefaulted_GetRef();
	PlainField.Path = TEXT("Speed");
	PlainField.Signature = TEXT("float");
	FQuorvelEventInfo& Event = Policy.Events.AddDefaulted_GetRef();
	Event.EventId = TEXT("OnHit");
	Event.Signature = TEXT("()");
	// Written as text, this GUID is 00000001000000020000000300000004, the one the accepted entry
	// uses. The refused entry ends in 5.
	const FGuid Node(1, 2, 3, 4);
	Event.SharedNodes.AddDefaulted_GetRef().NodeGuid = Node;

	// Wraps the list into the descriptor member that is read, and applies it to the fixture's
	// Contract in place. The parse is checked too, so a typing error in a case is not taken for a
	// refusal.
	auto Apply = [this](const FString& Baselines, FString& Error) {
		TSharedPtr<FJsonObject> Descriptor;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("{\"editorBaselines\": ") + Baselines + TEXT("}")), Descriptor));
		return ApplyEditorBaselines(*Contract, *Descriptor, Error);
	};
	// Left open on purpose: each use adds its members and the closing brace. The path is in lower
	// case, unlike the policy's, so it also shows that policies are matched without regard to
	// case.
	const FString Entry = TEXT("{\"objectPath\": \"/game/blueprints/bp_host.bp_host\", ");
	// The cases descend from the policy to its fields, events and shared nodes. At each level an
	// entry has to match something the Contract already declares, so baselines cannot add
	// declarations, and the reason names the level that failed.
	struct FCase
	{
		const char* Name;
		FString Baselines;
		FString Expected;
	} const Cases[] = {
		{"an entry that is no object", TEXT("[1]"), BaselineReason::NoPolicy},
		{"no Contract policy", TEXT("[{\"objectPath\": \"/Game/Other.Other\"}]"), BaselineReason::NoPolicy},
		{"a field that is no object", TEXT("[") + Entry + TEXT("\"fields\": [\"$Graph.Speed\"]}]"), BaselineReason::FieldDeclaration},
		{"a field outside the graph", TEXT("[") + Entry + TEXT("\"fields\": [{\"path\": \"Speed\", \"signature\": \"float\"}]}]"), BaselineReason::FieldDeclaration},
		{"a field of another signature", TEXT("[") + Entry + TEXT("\"fields\": [{\"path\": \"$Graph.Speed\", \"signature\": \"int\"}]}]"),
			BaselineReason::FieldDeclaration},
		{"an event that is no object", TEXT("[") + Entry + TEXT("\"events\": [null]}]"), BaselineReason::EventDeclaration},
		{"an unknown event", TEXT("[") + Entry + TEXT("\"events\": [{\"eventId\": \"OnMiss\", \"signature\": \"()\"}]}]"), BaselineReason::EventDeclaration},
		{"a shared node that is no object", TEXT("[") + Entry + TEXT("\"events\": [{\"eventId\": \"OnHit\", \"signature\": \"()\", \"sharedNodes\": [7]}]}]"),
			BaselineReason::SharedNodes},
		{"an unknown shared node",
			TEXT("[") + Entry + TEXT("\"events\": [{\"eventId\": \"OnHit\", \"signature\": \"()\", \"sharedNodes\": [{\"nodeGuid\": \"00000001000000020000000300000005\"}]}]}]"),
			BaselineReason::SharedNodes},
	};
	for (const FCase& Case : Cases)
	{
		FString Error;
		EXPECT_FALSE(Apply(Case.Baselines, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}

	FString Error;
	// $graph.speed still finds $Graph.Speed. One call supplies a baseline at all three levels, for
	// a field, an event and a shared node.
	ASSERT_TRUE(Apply(TEXT("[") + Entry
						  + TEXT("\"fields\": [{\"path\": \"$graph.speed\", \"signature\": \"float\", \"baseline\": \"600\"}], ")
							TEXT("\"events\": [{\"eventId\": \"OnHit\", \"signature\": \"()\", \"baseline\": \"hit\", ")
							TEXT("\"sharedNodes\": [{\"nodeGuid\": \"00000001000000020000000300000004\", \"baseline\": \"node\"}]}]}]"),
		Error))
		<< ToDisplay(Error);
	const FQuorvelAssetInfo& Applied = Contract->AssetPolicies.Last();
	EXPECT_EQ(Applied.Fields[0].BaselineValue, TEXT("600"));
	EXPECT_EQ(Applied.Events[0].Baseline, TEXT("hit"));
	EXPECT_EQ(Applied.Events[0].SharedNodes[0].Baseline, TEXT("node"));
	// Takes the policy added above out of the Contract again. Policy, Event and Applied refer into
	// it and must not be used after this.
	Contract->AssetPolicies.Pop();
}

TEST_F(QuorvelPolicyIndexTest, AnSdkWithoutIndexRefusesADependencyThatDoesNotLoad)
{
	FQuorvelPolicyIndexFixture Index = Publish();
	Index.Write();
	FString Sdk;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Sdk, *(FPaths::ProjectDir() / TEXT("sdk.json"))));
	TSharedPtr<FJsonObject> Descriptor;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Sdk), Descriptor));
	// A valid publication is written first and then loses only this member, so the refusal cannot
	// come from any other part of the SDK.
	Descriptor->RemoveField(TEXT("automaticReadOnlyPolicies"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FQuorvelPolicyIndexFixture::Serialize(Descriptor.ToSharedRef()), *(FPaths::ProjectDir() / TEXT("sdk.json"))));
	FString Error;
	EXPECT_FALSE(RegisterAutomaticReadOnlyPolicies(Error));
	// Without an index the dependencies themselves have to load. Rock is the first one in the plan
	// and does not, so the error names it.
	EXPECT_EQ(Error, FString(DependencyCannotLoad) + Rock);
	EXPECT_FALSE(QuorvelAssetPolicy::IsDependencyPolicyAvailable());
}

// An index of many records, read in several batches at once: the failure reported is the first
// in record order and step order, also where the records lie in different batches or a record
// repeats one of an earlier batch, and an untouched index registers every record.
TEST_F(QuorvelPolicyIndexTest, ALargeIndexReportsItsFirstFailureInRecordOrder)
{
	using FIndex = FQuorvelPolicyIndexFixture;
	constexpr int32 Count = 300;
	// Three digits with leading zeros make the order by name the same as the order by number, so
	// DA_020 comes before DA_100.
	const auto Package = [](int32 Number) { return FString::Printf(TEXT("/Game/Deps/Many/DA_%03d"), Number); };
	for (int32 Number = 0; Number < Count; ++Number)
	{
		Dependencies.Add(FQuorvelDependencyFixture::ReadOnlyPolicy(Package(Number), UQuorvelPolicyTestAsset::StaticClass()->GetPathName()));
	}
	// The record's size in the index and the manifest, which its sidecar on disk no longer has.
	const auto ResizeSidecar = [&Package](FIndex& Index, int32 Number) {
		// Record and manifest are raised by the same byte, so they agree with each other and the
		// failure is left to the later comparison with the file on disk.
		const TSharedRef<FJsonObject> Record = Index.Record(Package(Number));
		Record->SetNumberField(TEXT("policyBytes"), Record->GetNumberField(TEXT("policyBytes")) + 1);
		Index.FilesEntry(Record->GetStringField(TEXT("policyFile")))->SetNumberField(TEXT("bytes"), Record->GetNumberField(TEXT("policyBytes")));
	};
	// The record cannot be looked up under its own package afterwards, so no later step of the
	// same case may use this number.
	const auto OutsidePlan = [&Package](FIndex& Index, int32 Number) { Index.Record(Package(Number))->SetStringField(TEXT("packagePath"), TEXT("/Game/Deps/Other")); };
	// Changes the manifest alone, so it disagrees with the record before the file on disk matters.
	const auto ManifestSize = [&Package](FIndex& Index, int32 Number) {
		Index.FilesEntry(Index.Record(Package(Number))->GetStringField(TEXT("policyFile")))->SetNumberField(TEXT("bytes"), 3);
	};
	// These assets are not Worlds, so any map root on their records is refused.
	const auto MapRoot = [&Package](FIndex& Index, int32 Number) {
		Index.Record(Package(Number))->SetArrayField(TEXT("mapSourceRoots"), {MakeShared<FJsonValueString>(TEXT("/Game/Deps/Rocks"))});
	};
	// Package 5's record written again in place of Number's: only the rule against a package
	// listed twice refuses it.
	const auto RepeatFifth = [&Package](FIndex& Index, int32 Number) { Index.Record(Package(Number))->Values = Index.Record(Package(5))->Values; };
	using FTamper = std::function<void(FIndex&, int32)>;
	// Where a case tampers with two records, the later one comes first: the earlier record's failure
	// is the one reported.
	struct FCase
	{
		const char* Name;
		// The alterations and the record numbers they apply to, carried out in the listed order.
		TArray<TPair<FTamper, int32>> Steps;
		const TCHAR* Expected;
	};
	// In the first case record 290 breaks a rule that is checked before sizes are, yet the size of
	// record 10 is reported: the place in the index outranks the kind of check. A reader that ran
	// one check over all records before the next would fail here.
	const FCase Cases[] = {
		{"a sidecar size before a record outside the plan", {{OutsidePlan, 290}, {ResizeSidecar, 10}}, IndexReason::SidecarSize},
		{"a manifest entry before a non-World map root", {{MapRoot, 280}, {ManifestSize, 100}}, IndexReason::SidecarManifest},
		{"a non-World map root before a sidecar size", {{ResizeSidecar, 295}, {MapRoot, 20}}, IndexReason::NonWorldMaps},
		{"a sidecar size before a repeated package", {{RepeatFifth, 270}, {ResizeSidecar, 200}}, IndexReason::SidecarSize},
		{"a repeated package", {{RepeatFifth, 260}}, IndexReason::InvalidRecord},
		{"a record outside the plan before a manifest entry", {{ManifestSize, 299}, {OutsidePlan, 250}}, IndexReason::InvalidRecord},
	};
	for (const FCase& Case : Cases)
	{
		FIndex Index = Publish();
		for (const TPair<FTamper, int32>& Step : Case.Steps)
		{
			Step.Key(Index, Step.Value);
		}
		Index.Write();
		FString Error;
		EXPECT_FALSE(RegisterAutomaticReadOnlyPolicies(Error)) << Case.Name;
		EXPECT_EQ(Error, Baseline(Case.Expected)) << Case.Name;
		// Records before the failing one, including those from batches already read, must not stay
		// registered.
		EXPECT_TRUE(FQuorvelReadOnlyPolicyRegistry::Get().PoliciesByPackage.IsEmpty()) << Case.Name;
	}

	Publish().Write();
	FString Error;
	ASSERT_TRUE(RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	// 303 in all: the 300 added here and the fixture's Rock, Yard and Field.
	EXPECT_EQ(Registry.PoliciesByPackage.Num(), Count + 3);
	for (const FQuorvelDependencyPolicyRecord* Expected : Dependencies.All())
	{
		// Comparing each record with its source shows that joining the batches neither lost a
		// record nor mixed up the members of two.
		const TUniquePtr<FQuorvelDependencyPolicyRecord>* Found = Registry.PoliciesByPackage.Find(FName(*Expected->PackagePath));
		ASSERT_NE(Found, nullptr) << ToDisplay(Expected->PackagePath);
		EXPECT_EQ((*Found)->PackagePath, Expected->PackagePath);
		EXPECT_EQ((*Found)->PolicyFile, Expected->PolicyFile);
		EXPECT_EQ((*Found)->PolicyBytes, Expected->PolicyBytes);
		ASSERT_EQ((*Found)->SourceFiles.Num(), 1) << ToDisplay(Expected->PackagePath);
		EXPECT_EQ((*Found)->SourceFiles[0].Path, Expected->SourceFiles[0].Path);
	}
}
