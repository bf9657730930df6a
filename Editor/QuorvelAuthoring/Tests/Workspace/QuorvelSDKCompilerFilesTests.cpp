/*
 * Runs the authentication of an SDK folder against real files: mounting the dependency folder,
 * checking the compiler files against inventory and receipt, checking them again after loading,
 * and deciding whether baselines may be exported. Cases start from a fresh fixture SDK, change one
 * thing, and compare the full error text, so that a refusal for some other reason fails the test.
 * The function override slot and the package mount points are shared by the whole process. The
 * test class therefore binds a marker before a test and unbinds the slot after it, and mounts that
 * a case adds by hand are taken off again.
 */
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "QuorvelCompilerSdkFixture.h"

#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelFiles.h"

#include "Editor/EditorHookSlots.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace
{
	using namespace QuorvelSDKOffline;

	// Errors are compared whole, so the expected text needs the common prefix in front of the
	// reason.
	FString Baseline(const FString& Reason)
	{
		return FString(QuorvelAssetPolicy::BaselinePrefix) + Reason;
	}

	// Renames and links go through std::filesystem, which does not take an FString.
	std::filesystem::path Native(const FString& Path)
	{
		return std::filesystem::path(TCHAR_TO_UTF8(*Path));
	}

	// Replaces a file of the SDK by a link to a copy of it elsewhere in the SDK: same bytes, so
	// only the link itself can be the fault.
	void ReplaceByLink(const FQuorvelCompilerSdkFixture& Sdk, const FString& Relative)
	{
		// Keeps the file name and drops its folders: Doc/SDK_Files.json moves to
		// Elsewhere/SDK_Files.json. Two files of the same name from different folders would
		// therefore meet at one path.
		const FString Copy = Sdk.Path(TEXT("Elsewhere")) / FPaths::GetCleanFilename(Relative);
		std::filesystem::create_directories(Native(FPaths::GetPath(Copy)));
		// The file has to move away before the link is made, because create_symlink fails on a
		// path that exists. These overloads throw on failure, so a setup that did not work cannot
		// pass for a refusal.
		std::filesystem::rename(Native(Sdk.Path(Relative)), Native(Copy));
		std::filesystem::create_symlink(Native(Copy), Native(Sdk.Path(Relative)));
	}

	// Puts a known handler in the override slot around each test, so that a test can tell an
	// untouched slot from one that was bound anew or cleared.
	class QuorvelSDKCompilerFilesTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A handler that a failed authentication must leave in place.
			FEditorHookSlots::FunctionOverride.BindRaw(&Marker, &FMarker::Answer);
		}
		// BindRaw keeps a bare pointer to Marker, which dies with the test object, so the slot
		// must be emptied first.
		void TearDown() override { FEditorHookSlots::FunctionOverride.Unbind(); }

		bool Authenticate(FQuorvelCompilerSdkFixture& Sdk, FQuorvelSDKCompilerLoadScope& Scope, FString& Error, EQuorvelLoadScopeHook Hook = EQuorvelLoadScopeHook::Bound)
		{
			// Mounting comes first, because names under /Quorvel/ belong to no known root until
			// then. If it fails, authentication does not run and Error keeps the reason of the
			// mount. Hook defaults to Bound, so the refusals are tested with a caller that did ask
			// for the hook.
			return MountCompilerDependencies(Sdk.Root(), Error) && AuthenticateCompilerFiles(Scope, Sdk.Root(), Error, Hook);
		}

		// Its answer does not matter to the tests; they ask whether the slot is still bound to
		// this very object.
		struct FMarker
		{
			bool Answer(const UBlueprint*, const UFunction*) { return false; }
		};
		FMarker Marker;
	};
}

TEST_F(QuorvelSDKCompilerFilesTest, APristineSdkAuthenticatesEveryCompilerFileAndPackage)
{
	FQuorvelCompilerSdkFixture Sdk;
	FQuorvelSDKCompilerLoadScope Scope;
	FString Error;
	ASSERT_TRUE(Authenticate(Sdk, Scope, Error, EQuorvelLoadScopeHook::Unbound)) << ToDisplay(Error);

	EXPECT_EQ(Scope.SdkRoot, Sdk.Root());
	// Every listed file, the payload, the inventory and the receipt, each with its digest.
	EXPECT_EQ(Scope.Files.Num(), Sdk.Files.Num() + Sdk.RestartFiles.Num() + 3);
	// A sample of the different kinds: a second segment of a package, a plugin descriptor, a
	// plugin payload, the inventory and the receipt. The digest is computed anew from the disk, so
	// the recorded one is compared with the real bytes and not with the list it may have come
	// from.
	for (const TCHAR* Relative : {TEXT("Content/Blueprints/BP_Host.uexp"), TEXT("Plugins/HostKit/HostKit.uplugin"), TEXT("Plugins/HostKit/Content/BP_Kit.uasset"),
			 TEXT("Doc/SDK_Files.json"), TEXT("Doc/SDK_Receipt.json")})
	{
		FString Digest;
		ASSERT_TRUE(QuorvelFiles::Sha256File(Sdk.Path(Relative), Digest, Error));
		const FString* Recorded = Scope.Files.Find(Sdk.Path(Relative));
		// Has to stop the test, since the next line dereferences the pointer.
		ASSERT_NE(Recorded, nullptr) << ToDisplay(Relative);
		EXPECT_EQ(*Recorded, Digest) << ToDisplay(Relative);
	}
	// Packages maps a long package name to its header file; further segments such as BP_Host.uexp
	// appear in Files but get no entry here. The three roots lead to different folders: /Game/ to
	// Content, /Quorvel/ to the dependency folder, and /HostKit/ to the Content folder of the
	// plugin.
	const TMap<FName, FString> Expected = {
		{FName(TEXT("/Game/Quorvel/DA_Contract")), Sdk.Path(TEXT("Content/Quorvel/DA_Contract.uasset"))},
		{FName(TEXT("/Game/Blueprints/BP_Host")), Sdk.Path(TEXT("Content/Blueprints/BP_Host.uasset"))},
		{FName(TEXT("/Quorvel/Props/BP_Crate")), Sdk.Path(TEXT("Saved/Quorvel/Dependencies/Quorvel/Props/BP_Crate.uasset"))},
		{FName(TEXT("/HostKit/BP_Kit")), Sdk.Path(TEXT("Plugins/HostKit/Content/BP_Kit.uasset"))},
	};
	// Together with the lookups below, the equal count makes the match exact: an additional
	// package would fail here.
	EXPECT_EQ(Scope.Packages.Num(), Expected.Num());
	for (const TPair<FName, FString>& Package : Expected)
	{
		const FString* Header = Scope.Packages.Find(Package.Key);
		ASSERT_NE(Header, nullptr) << ToDisplay(Package.Key.ToString());
		EXPECT_EQ(*Header, Package.Value);
	}
	EXPECT_FALSE(Scope.bHookBound);
	EXPECT_TRUE(FEditorHookSlots::FunctionOverride.IsBoundToObject(&Marker)) << "authenticating without binding leaves the hook alone";
}

TEST_F(QuorvelSDKCompilerFilesTest, AHostileSdkIsRefusedWithItsReasonAndNeverBindsTheHook)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FQuorvelCompilerSdkFixture&)> Tamper;
		// A function of the SDK, because the reason for an unlisted segment contains a full path
		// that is known only once the fixture exists.
		std::function<FString(const FQuorvelCompilerSdkFixture&)> Reason;
	};
	// Wraps a reason that is the same for any SDK. The lambda keeps just the pointer, so the text
	// must outlive the table, as literals do.
	auto Fixed = [](const TCHAR* Reason) { return [Reason](const FQuorvelCompilerSdkFixture&) { return FString(Reason); }; };
	// How a case tampers decides which check it reaches. Writing a file alone leaves the inventory
	// as it was. Adding the file to a list and calling Seal brings inventory and receipt back into
	// line, so the refusal has to come from another rule than the digest. Cases about payloads and
	// API packages go through Build instead.
	const FCase Cases[] = {
		{"a changed byte", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.WriteFile(TEXT("Content/Blueprints/BP_Host.uasset"), TEXT("bytes of Content/Blueprints/BP_Host.uassex")); },
			Fixed(TEXT("compiler source hash/path mismatch: Content/Blueprints/BP_Host.uasset"))},
		{"an unlisted segment", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.WriteFile(TEXT("Content/Quorvel/DA_Contract.uexp"), TEXT("unlisted")); },
			[](const FQuorvelCompilerSdkFixture& Sdk) { return FString(CompilerReason::UnlistedSegment) + Sdk.Path(TEXT("Content/Quorvel/DA_Contract.uexp")); }},
		{"an unlisted payload segment", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.WriteFile(TEXT("Plugins/HostKit/Content/BP_Kit.ubulk"), TEXT("unlisted")); },
			Fixed(TEXT("compiler plugin payload cannot authenticate: Plugins/HostKit/Content/BP_Kit.ubulk"))},
		{"a listed file as a link", [](FQuorvelCompilerSdkFixture& Sdk) { ReplaceByLink(Sdk, TEXT("Content/Blueprints/BP_Host.uasset")); },
			Fixed(TEXT("compiler source hash/path mismatch: Content/Blueprints/BP_Host.uasset"))},
		{"a listed file behind a linked folder named as a listed one in other case",
			[](FQuorvelCompilerSdkFixture& Sdk) {
				// Content/BLUEPRINTS has to exist beside Content/Blueprints, so this case needs a
				// file system that tells upper from lower case. A check that remembered folders
				// without regard to case would take the link for the regular folder it had already
				// seen.
				std::filesystem::create_directories(Native(Sdk.Path(TEXT("Elsewhere"))));
				std::filesystem::create_directory_symlink(Native(Sdk.Path(TEXT("Elsewhere"))), Native(Sdk.Path(TEXT("Content/BLUEPRINTS"))));
				// Written through the link, so the bytes land in Elsewhere and the listed path
				// still reads them. The linked folder is all that is left to refuse.
				Sdk.WriteFile(TEXT("Content/BLUEPRINTS/BP_Guest.uasset"), TEXT("guest"));
				Sdk.Files.Add(TEXT("Content/BLUEPRINTS/BP_Guest.uasset"));
				Sdk.Seal();
			},
			Fixed(TEXT("compiler source hash/path mismatch: Content/BLUEPRINTS/BP_Guest.uasset"))},
		{"the inventory as a link", [](FQuorvelCompilerSdkFixture& Sdk) { ReplaceByLink(Sdk, TEXT("Doc/SDK_Files.json")); },
			Fixed(TEXT("unsafe compiler source: Doc/SDK_Files.json"))},
		{"no receipt", [](FQuorvelCompilerSdkFixture& Sdk) { IFileManager::Get().Delete(*Sdk.Path(TEXT("Doc/SDK_Receipt.json"))); },
			Fixed(TEXT("unsafe compiler source: Doc/SDK_Receipt.json"))},
		{"64 zeros as the inventory digest",
			[](FQuorvelCompilerSdkFixture& Sdk) { Sdk.WriteFile(TEXT("Doc/SDK_Receipt.json"), TEXT("{\"filesSha256\": \"") + FString::ChrN(64, TEXT('0')) + TEXT("\"}")); },
			Fixed(CompilerReason::ManifestChanged)},
		{"an inventory of another format", [](FQuorvelCompilerSdkFixture& Sdk) {
			 Sdk.WriteFile(TEXT("Doc/SDK_Files.json"), TEXT("{\"formatVersion\": 2, \"files\": {}, \"restartFiles\": {}}"));
			 FString Digest, Error;
			 // The receipt gets the digest of the new inventory, which leaves the format version
			 // as the fault. An ASSERT in here leaves the lambda only, not the test around it.
			 ASSERT_TRUE(QuorvelFiles::Sha256File(Sdk.Path(TEXT("Doc/SDK_Files.json")), Digest, Error));
			 Sdk.WriteFile(TEXT("Doc/SDK_Receipt.json"), TEXT("{\"filesSha256\": \"") + Digest + TEXT("\"}"));
		 },
			Fixed(CompilerReason::ManifestChanged)},
		{"a .dll among the compiler files", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // The file exists and is sealed into the inventory, so what is refused is its place
			 // among the compiler files.
			 Sdk.WriteFile(TEXT("Binaries/Win64/Foo.dll"), TEXT("code"));
			 Sdk.Files.Add(TEXT("Binaries/Win64/Foo.dll"));
			 Sdk.Seal();
		 },
			Fixed(TEXT("compiler source hash/path mismatch: Binaries/Win64/Foo.dll"))},
		{"a package among the restart files", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // The reverse of the case before: a package that exists and is sealed, but stands in
			 // the restart list.
			 Sdk.WriteFile(TEXT("Content/A.uasset"), TEXT("a"));
			 Sdk.RestartFiles.Add(TEXT("Content/A.uasset"));
			 Sdk.Seal();
		 },
			Fixed(TEXT("compiler source hash/path mismatch: Content/A.uasset"))},
		{"one file listed twice", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // Content/Lib.dll and content/lib.DLL are one file wherever case is ignored. The
			 // second spelling need not exist on disk, so its digest is supplied through
			 // ListedDigests. The error names the second spelling.
			 Sdk.WriteFile(TEXT("Content/Lib.dll"), TEXT("code"));
			 Sdk.Files.Add(TEXT("Content/Lib.dll"));
			 Sdk.RestartFiles.Add(TEXT("content/lib.DLL"));
			 FString Digest, Error;
			 ASSERT_TRUE(QuorvelFiles::Sha256File(Sdk.Path(TEXT("Content/Lib.dll")), Digest, Error));
			 Sdk.ListedDigests.Add(TEXT("content/lib.DLL"), Digest);
			 Sdk.Seal();
		 },
			Fixed(TEXT("compiler source hash/path mismatch: content/lib.DLL"))},
		{"a package outside the mounted roots", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // No mount point covers Resources, so no package name can be formed for this file.
			 Sdk.WriteFile(TEXT("Resources/B.uasset"), TEXT("b"));
			 Sdk.Files.Add(TEXT("Resources/B.uasset"));
			 Sdk.Seal();
		 },
			Fixed(TEXT("compiler package has no authenticated mount: Resources/B.uasset"))},
		{"the Contract description unlisted", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // Takes the entry out of the list and seals again, so inventory and receipt agree and
			 // the absent entry itself is the reason.
			 Sdk.Files.Remove(TEXT("Saved/Quorvel/Contract/api.json"));
			 Sdk.Seal();
		 },
			Fixed(CompilerReason::MetadataNotAuthenticated)},
		{"a payload the descriptor does not describe", [](FQuorvelCompilerSdkFixture& Sdk) {
			 Sdk.Payloads.Reset();
			 Sdk.Build();
		 },
			Fixed(TEXT("compiler plugin payload cannot authenticate: Plugins/HostKit/Content/BP_Kit.uasset"))},
		{"a payload with a .uasset and a .umap", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // Both files would be the header of /HostKit/BP_Kit. The second is added to the
			 // payloads too, so it is refused for the ambiguity and not as an unlisted segment.
			 Sdk.WriteFile(TEXT("Plugins/HostKit/Content/BP_Kit.umap"), TEXT("map"));
			 Sdk.Payloads.Add(TEXT("Plugins/HostKit/Content/BP_Kit.umap"));
			 Sdk.Build();
		 },
			Fixed(CompilerReason::AmbiguousHeader)},
		{"a plugin package without payload", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // The API names a package for which no file exists. That is reported as a missing
			 // source, while a file that exists but is not described is reported as a payload that
			 // cannot authenticate.
			 Sdk.ApiPackages.Add(TEXT("/HostKit/Missing"));
			 Sdk.Build();
		 },
			Fixed(TEXT("compiler API plugin source missing: /HostKit/Missing"))},
		{"a Mod namespace as a plugin", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // Registered so that the name resolves. Without the mount the case would end as an
			 // API package under no mount, like the last one, and not reach the rule about
			 // namespaces.
			 FPackageName::RegisterMountPoint(TEXT("/qv_Kit/"), Sdk.Path(TEXT("Plugins/qv_Kit/Content/")));
			 Sdk.ApiPackages.Add(TEXT("/qv_Kit/BP_Kit"));
			 Sdk.Build();
		 },
			Fixed(CompilerReason::InvalidPluginPackage)},
		{"a plugin the SDK does not enable", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // Mounted for the same reason as /qv_Kit/: the package has to get as far as the
			 // question whether its plugin is enabled.
			 FPackageName::RegisterMountPoint(TEXT("/OtherKit/"), Sdk.Path(TEXT("Plugins/OtherKit/Content/")));
			 Sdk.ApiPackages.Add(TEXT("/OtherKit/BP_Other"));
			 Sdk.Build();
		 },
			Fixed(TEXT("compiler API plugin is not enabled: /OtherKit/BP_Other"))},
		{"an API package under no mount", [](FQuorvelCompilerSdkFixture& Sdk) {
			 Sdk.ApiPackages.Add(TEXT("/Unmounted/BP_Other"));
			 Sdk.Build();
		 },
			Fixed(CompilerReason::InvalidApiPackage)},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCompilerSdkFixture Sdk;
		// Runs before anything is authenticated, and Reason is asked only afterwards, for the same
		// SDK.
		Case.Tamper(Sdk);
		FQuorvelSDKCompilerLoadScope Scope;
		FString Error;
		EXPECT_FALSE(Authenticate(Sdk, Scope, Error)) << Case.Name;
		EXPECT_EQ(Error, Baseline(Case.Reason(Sdk))) << Case.Name;
		EXPECT_FALSE(Scope.bHookBound) << Case.Name;
		EXPECT_TRUE(FEditorHookSlots::FunctionOverride.IsBoundToObject(&Marker)) << Case.Name;
		// Mount points outlast the fixture. Left in place, they would let a later case or test
		// resolve names under these roots. Both are taken off after every case, whichever case
		// registered them.
		FPackageName::UnRegisterMountPoint(TEXT("/qv_Kit/"), FString());
		FPackageName::UnRegisterMountPoint(TEXT("/OtherKit/"), FString());
	}
}

TEST_F(QuorvelSDKCompilerFilesTest, ADeviceNameAmongTheListedFilesIsRefused)
{
	// Windows reserves these names in any folder and with any extension. Where the file can be
	// created, it is listed and its digest agrees, so the name alone must be enough to refuse it.
	for (const TCHAR* Name : {TEXT("Content/NUL.uasset"), TEXT("Content/COM1.uasset"), TEXT("Content/Maps/LPT9.umap")})
	{
		FQuorvelCompilerSdkFixture Sdk;
		Sdk.WriteFile(Name, TEXT("device"));
		Sdk.Files.Add(Name);
		Sdk.Seal();
		FQuorvelSDKCompilerLoadScope Scope;
		FString Error;
		EXPECT_FALSE(Authenticate(Sdk, Scope, Error)) << ToDisplay(Name);
		EXPECT_EQ(Error, Baseline(CompilerReason::SourceMismatch + FString(Name)));
	}
}

TEST_F(QuorvelSDKCompilerFilesTest, APayloadSizeMustBeAWholeNumberWithinTheLimit)
{
	struct FCase
	{
		// Goes into the descriptor as JSON text and not as a number. This allows a fraction, a
		// negative number and, with the escaped quotes, a string in place of a size.
		const TCHAR* Bytes;
		// Empties the payload, so that a size of 0 is the true one. It shows that zero is a valid
		// size and is not treated as a missing value.
		bool bEmptyFile;
		bool bAccepted;
	} const Cases[] = {
		{TEXT("137438953473"), false, false},
		{TEXT("137438953472"), false, false}, // within the limit, but not the file's size
		{TEXT("12.5"), false, false},
		{TEXT("-1"), false, false},
		{TEXT("\"14\""), false, false},
		{TEXT("0"), true, true},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCompilerSdkFixture Sdk;
		if (Case.bEmptyFile)
		{
			// Must come before Build, so that the SDK is put together around the empty file.
			Sdk.WriteFile(TEXT("Plugins/HostKit/Content/BP_Kit.uasset"), FString());
		}
		Sdk.PayloadBytes.Add(TEXT("Plugins/HostKit/Content/BP_Kit.uasset"), Case.Bytes);
		Sdk.Build();
		FQuorvelSDKCompilerLoadScope Scope;
		FString Error;
		EXPECT_EQ(Authenticate(Sdk, Scope, Error), Case.bAccepted) << ToDisplay(Case.Bytes) << " " << ToDisplay(Error);
		if (!Case.bAccepted)
		{
			EXPECT_EQ(Error, Baseline(TEXT("compiler plugin payload cannot authenticate: Plugins/HostKit/Content/BP_Kit.uasset"))) << ToDisplay(Case.Bytes);
		}
	}
}

TEST_F(QuorvelSDKCompilerFilesTest, SafeSdkRelativePathsAreValidWindowsNamesInsideTheRoot)
{
	// These are checks on text; no such file is created. Device names count in any case and up to
	// the first dot, so "prn.tar.gz" is refused as PRN. The digit must be 1 to 9: com1 is refused,
	// while COM0 and COM10 are ordinary names. A trailing dot or space is refused because Windows
	// drops it, which would make two spellings lead to one file.
	struct FCase
	{
		const TCHAR* Path;
		bool bSafe;
	} const Cases[] = {
		{TEXT("Content/Maps/Arena.umap"), true},
		{TEXT("Content/COM0.uasset"), true},
		{TEXT("Content/COM10.uasset"), true},
		{TEXT("Content/.cache/A.b.uasset"), true},
		{TEXT("NUL/A.uasset"), false},
		{TEXT("Content/prn.tar.gz"), false},
		{TEXT("Content/A\t.uasset"), false},
		{TEXT("Content/../Mod.uasset"), false},
		{TEXT("Content/Mod.uasset."), false},
		{TEXT("Content/NUL.uasset"), false},
		{TEXT("Content/nul"), false},
		{TEXT("Content/com1.uasset"), false},
		{TEXT("Content/lpt9.txt"), false},
		{TEXT("Content/CONOUT$.json"), false},
		{TEXT("Content/ A.uasset"), false},
		{TEXT("Content/A.uasset "), false},
		{TEXT("Content/A?.uasset"), false},
		{TEXT("Content/A\x7f.uasset"), false},
		{TEXT("Content\\A.uasset"), false},
		{TEXT("/Content/A.uasset"), false},
		{TEXT("C:/A.uasset"), false},
		{TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(IsSafeSdkRelativePath(Case.Path), Case.bSafe) << ToDisplay(Case.Path);
	}
}

TEST_F(QuorvelSDKCompilerFilesTest, VerificationAfterLoadingNamesTheFirstChangedFile)
{
	// One file of each origin: the receipt, the inventory, a plugin payload and the project file.
	for (const TCHAR* Relative : {TEXT("Doc/SDK_Receipt.json"), TEXT("Doc/SDK_Files.json"), TEXT("Plugins/HostKit/Content/BP_Kit.uasset"), TEXT("QuorvelSDK.uproject")})
	{
		FQuorvelCompilerSdkFixture Sdk;
		FQuorvelSDKCompilerLoadScope Scope;
		FString Error;
		ASSERT_TRUE(Authenticate(Sdk, Scope, Error)) << ToDisplay(Error);
		// An unchanged SDK must pass first, otherwise the refusal below would prove nothing about
		// the rewritten file.
		EXPECT_TRUE(VerifyCompilerSourcesUnchanged(Scope, Error)) << ToDisplay(Error);
		Sdk.WriteFile(Relative, TEXT("rewritten"));
		// The scope is not authenticated again, so the new bytes are held against the digests
		// recorded before. The error gives the full path, where a refusal during authentication
		// gives the path relative to the SDK.
		EXPECT_FALSE(VerifyCompilerSourcesUnchanged(Scope, Error)) << ToDisplay(Relative);
		EXPECT_EQ(Error, Baseline(CompilerReason::SourceChangedDuringLoading + Sdk.Path(Relative)));
	}
	// A scope that recorded no files has nothing that could have changed, so it passes.
	FQuorvelSDKCompilerLoadScope Empty;
	FString Error;
	EXPECT_TRUE(VerifyCompilerSourcesUnchanged(Empty, Error));
}

TEST_F(QuorvelSDKCompilerFilesTest, TheDependencyFolderMountsOnlyAsARegularFolderInsideTheSdk)
{
	FQuorvelCompilerSdkFixture Sdk;
	FString Error;
	// Also guards the test itself: a /Quorvel/ mount left behind by an earlier test would fail
	// here and not make the next checks pass by accident.
	EXPECT_FALSE(FPackageName::IsValidLongPackageName(TEXT("/Quorvel/Props/BP_Crate"))) << "nothing mounts it before";
	ASSERT_TRUE(MountCompilerDependencies(Sdk.Root(), Error)) << ToDisplay(Error);
	EXPECT_TRUE(FPackageName::IsValidLongPackageName(TEXT("/Quorvel/Props/BP_Crate")));
	FString File;
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Quorvel/Props/BP_Crate"), &File));
	// Without this the mount of the first SDK would still be there, and the check that the linked
	// folder was not mounted would fail.
	FPackageName::UnRegisterMountPoint(TEXT("/Quorvel/"), FString());

	FQuorvelCompilerSdkFixture Linked;
	const FString Folder = Linked.Path(TEXT("Saved/Quorvel/Dependencies/Quorvel"));
	// The real folder stays inside the same SDK, so the refusal is about the link and not about a
	// target outside the root.
	std::filesystem::rename(Native(Folder), Native(Linked.Path(TEXT("Elsewhere"))));
	std::filesystem::create_directory_symlink(Native(Linked.Path(TEXT("Elsewhere"))), Native(Folder));
	EXPECT_FALSE(MountCompilerDependencies(Linked.Root(), Error));
	EXPECT_EQ(Error, Baseline(CompilerReason::UnsafeDependencyMount));
	EXPECT_FALSE(FPackageName::MountPointExists(TEXT("/Quorvel/")));

	// Without a dependency folder nothing is mounted and nothing is wrong.
	std::filesystem::remove(Native(Folder));
	EXPECT_TRUE(MountCompilerDependencies(Linked.Root(), Error)) << ToDisplay(Error);
	EXPECT_FALSE(FPackageName::MountPointExists(TEXT("/Quorvel/")));
	// A missing SDK root is an error, unlike a missing dependency folder inside an existing root.
	EXPECT_FALSE(MountCompilerDependencies(Linked.Path(TEXT("Missing")), Error));
}

TEST_F(QuorvelSDKCompilerFilesTest, TheGuiBaselineExportNeedsAnAuthenticatedPristinePendingSdk)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FQuorvelCompilerSdkFixture&)> Change;
		// Empty means that the export is allowed. The one value gives both the expected result and
		// the expected error, so a success must also leave Error empty.
		FString Expected;
	};
	const FString NotPristine = Baseline(CompilerReason::NotPristine);
	// The changes fall into three groups: descriptor values that show a later stage, files or
	// folders that a pristine SDK does not have, and sources that fail authentication.
	// OfflineValidationPassed is JSON text, and "null" is refused just like "true", so a missing
	// result does not count as a pending one.
	const FCase Cases[] = {
		{"pristine", [](FQuorvelCompilerSdkFixture&) {}, FString()},
		{"validation passed", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.OfflineValidationPassed = TEXT("true"); Sdk.Build(); }, NotPristine},
		{"no validation", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.OfflineValidationPassed = TEXT("null"); Sdk.Build(); }, NotPristine},
		{"baselines written", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.DescriptorExtra = TEXT("\"editorBaselines\": []"); Sdk.Build(); }, NotPristine},
		{"policies written", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.DescriptorExtra = TEXT("\"automaticReadOnlyPolicies\": {}"); Sdk.Build(); }, NotPristine},
		{"a Mod workspace", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.WriteFile(TEXT(".quorvel-sdk-workspace.json"), TEXT("{}")); }, NotPristine},
		{"a Mod project", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.WriteFile(TEXT("Mod.qvelproject"), TEXT("{}")); }, NotPristine},
		{"a policy folder",
			[](FQuorvelCompilerSdkFixture& Sdk) { IFileManager::Get().MakeDirectory(*Sdk.Path(TEXT("Resources/Quorvel/SDKPolicyBaselines")), true); }, NotPristine},
		{"the Contract outside the inventory", [](FQuorvelCompilerSdkFixture& Sdk) {
			 // The file is taken out of the list and the inventory sealed again, so the digests
			 // agree and the error is about the Contract asset itself.
			 Sdk.Files.Remove(TEXT("Content/Quorvel/DA_Contract.uasset"));
			 Sdk.Seal();
		 },
			Baseline(CompilerReason::ContractOutsideInventory)},
		{"a changed source", [](FQuorvelCompilerSdkFixture& Sdk) { Sdk.WriteFile(TEXT("Config/DefaultGame.ini"), TEXT("changed")); },
			Baseline(TEXT("compiler source hash/path mismatch: Config/DefaultGame.ini"))},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelCompilerSdkFixture Sdk;
		// CanExportPolicyBaselines takes no path and looks at the current project, so the fixture
		// has to become that project before the call.
		Sdk.UseAsProject();
		Case.Change(Sdk);
		FString Error;
		EXPECT_EQ(CanExportPolicyBaselines(Error), Case.Expected.IsEmpty()) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		// Holds for the pristine case as well: asking whether an export is possible must not take
		// over the hook, even when the answer is yes.
		EXPECT_TRUE(FEditorHookSlots::FunctionOverride.IsBoundToObject(&Marker)) << Case.Name;
	}
}
