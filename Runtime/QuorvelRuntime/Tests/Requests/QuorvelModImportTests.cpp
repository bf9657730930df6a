/*
 * Runs ImportMod on real package files in temporary folders and checks the returned id, the error
 * text and what the Mods folder holds afterwards. FImportProject supplies the folders and a Ready
 * subsystem, and Offer places a package outside the Mods folder for the import to pick up. The
 * tests put the subsystem or the folder into a state that must refuse the import, then look for
 * leftovers such as a copied package or the lock file. File naming is also checked by itself
 * through SafeFileBaseName.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelModFolderFixture.h"
#include "QuorvelSubsystemTestAccess.h"
#include "Requests/QuorvelRequestMessages.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	FString IdOf(const FQuorvelFixtureMod& Mod)
	{
		return FString(UTF8_TO_TCHAR(Mod.Id().c_str()));
	}

	// A project with its Mods folder and a subsystem holding the fixture's Contract; packages to
	// import wait in a folder outside the Mods folder. The subsystem is Ready without a world, so
	// the discovery after an import only reads the packages' metadata and starts nothing.
	struct FImportProject
	{
		FQuorvelModFolderFixture Folder;
		FScopedTempDir Outside;
		UQuorvelSubsystem* Subsystem = NewObject<UQuorvelSubsystem>();

		FImportProject()
		{
			// The struct holds the subsystem by a raw pointer, which the garbage collector does
			// not see. The root set keeps the object alive until the destructor takes it out
			// again.
			Subsystem->AddToRoot();
			FAccess::Status(*Subsystem).Contract = Folder.Contract();
			FAccess::Startup(*Subsystem).Progress.State = EQuorvelReadiness::Ready;
			IFileManager::Get().MakeDirectory(*Folder.ModsDir(), true);
		}
		~FImportProject() { Subsystem->RemoveFromRoot(); }

		// The Mod's package in the outside folder under FileName.
		FString Offer(const FQuorvelFixtureMod& Mod, const TCHAR* FileName)
		{
			// The package is moved, not copied, so it exists just at the offered path and cannot
			// show up in a later listing of the Mods folder. Move takes the destination first.
			const FString Written = Folder.Write(Mod);
			const FString Path = Outside / FileName;
			EXPECT_TRUE(IFileManager::Get().Move(*Path, *Written));
			return Path;
		}

		// Lists plain file names without folders. The pattern has no extension, so a lock file
		// left behind shows up too. Sorting makes the result independent of the order in which the
		// file system lists its entries.
		TArray<FString> ModsFolderFiles() const
		{
			TArray<FString> Files;
			IFileManager::Get().FindFiles(Files, *(Folder.ModsDir() / TEXT("*")), true, false);
			Files.Sort();
			return Files;
		}
	};
}

TEST(QuorvelModImport, FileNamesAreSafeForEveryFolder)
{
	// Outer spaces are cut and each forbidden or control character becomes one underscore, as does
	// a leading dot. A name with nothing usable left, or one that equals a Windows device name in
	// either case, becomes Mod. COM10 and Console stay, because the device names count as whole
	// names and the numbered ones have a single digit.
	const TPair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT("  Crate/Box:Set  "), TEXT("Crate_Box_Set")},
		{TEXT("a*b?c\"d<e>f|g\\h"), TEXT("a_b_c_d_e_f_g_h")},
		{TEXT("   "), TEXT("Mod")},
		{TEXT(".."), TEXT("Mod")},
		{TEXT("."), TEXT("Mod")},
		{TEXT(".hidden"), TEXT("_hidden")},
		{TEXT("tab\there"), TEXT("tab_here")},
		{TEXT("CON"), TEXT("Mod")},
		{TEXT("nul"), TEXT("Mod")},
		{TEXT("Com1"), TEXT("Mod")},
		{TEXT("LPT9"), TEXT("Mod")},
		{TEXT("COM10"), TEXT("COM10")},
		{TEXT("Console"), TEXT("Console")},
	};
	for (const TPair<const TCHAR*, const TCHAR*>& Case : Cases)
	{
		EXPECT_EQ(QuorvelImportNames::SafeFileBaseName(Case.Key), FString(Case.Value)) << ToUtf8(Case.Key);
	}
}

TEST(QuorvelModImport, InstallsUnderNumberedSafeNamesAndRefusesTheSameModTwice)
{
	FImportProject Project;
	TArray<FString> Ids;
	// The number gives each Mod its own id while the name stays the same, so the three imports
	// compete for one file name. The offered names Pick1 to Pick3 do not carry over, and the
	// upper-case extension is accepted.
	for (uint32 Number : {1u, 2u, 3u})
	{
		const FQuorvelFixtureMod Mod(Number, "Crate/Box:Set");
		FString ModId;
		FString Error;
		ASSERT_TRUE(Project.Subsystem->ImportMod(Project.Offer(Mod, *FString::Printf(TEXT("Pick%u.UMOD"), Number)), ModId, Error)) << ToUtf8(Error);
		EXPECT_EQ(ModId, IdOf(Mod));
		EXPECT_EQ(Error, FString());
	}
	// The first import gets the plain name and the next two get (2) and (3). The plain name comes
	// last here because a space sorts before a dot.
	EXPECT_EQ(Project.ModsFolderFiles(), TArray<FString>({TEXT("Crate_Box_Set (2).umod"), TEXT("Crate_Box_Set (3).umod"), TEXT("Crate_Box_Set.umod")}));

	// A Mod installed from a package already.
	const FQuorvelFixtureMod Again(1, "Crate/Box:Set");
	// Add puts a default record in place of one that already has this key, so ArchivePath has to
	// be set afterwards.
	FQuorvelModRecord& Record = FAccess::Registry(*Project.Subsystem).Records.Add(IdOf(Again));
	Record.ArchivePath = Project.Folder.ModsDir() / TEXT("Crate_Box_Set.umod");
	FString ModId;
	FString Error;
	EXPECT_FALSE(Project.Subsystem->ImportMod(Project.Offer(Again, TEXT("Again.umod")), ModId, Error));
	EXPECT_EQ(Error, QuorvelImportMessages::AlreadyInstalled);
	// This refusal is also kept as the subsystem's last error, unlike the one given while a
	// start-up or a request runs.
	EXPECT_EQ(Project.Subsystem->GetLastError(), QuorvelImportMessages::AlreadyInstalled);
	EXPECT_EQ(Project.ModsFolderFiles().Num(), 3) << "a refused import leaves nothing";
	EXPECT_FALSE(FPaths::FileExists(Project.Folder.ModsDir() / QuorvelImportMessages::LockFileName));
}

TEST(QuorvelModImport, RefusalsLeaveTheModsFolderAsItWas)
{
	FImportProject Project;
	const FString Package = Project.Offer(FQuorvelFixtureMod(4, "Lamp"), TEXT("Lamp.umod"));
	const FString Lock = Project.Folder.ModsDir() / QuorvelImportMessages::LockFileName;
	FString ModId;
	FString Error;

	// An empty file is enough: the lock counts by being there, not by its content.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(), *Lock));
	EXPECT_FALSE(Project.Subsystem->ImportMod(Package, ModId, Error));
	EXPECT_EQ(Error, QuorvelImportMessages::Locked);
	EXPECT_TRUE(FPaths::FileExists(Lock)) << "another operation's lock stays";
	// Without this the next imports would meet the lock first and the later refusals would not be
	// reached.
	IFileManager::Get().Delete(*Lock);

	const FString NotAPackage = Project.Outside / TEXT("Lamp.zip");
	// The copy has the bytes of a valid package, so the refusal rests on the extension alone.
	IFileManager::Get().Copy(*NotAPackage, *Package);
	EXPECT_FALSE(Project.Subsystem->ImportMod(NotAPackage, ModId, Error));
	EXPECT_EQ(Error, QuorvelImportMessages::Unsupported);

	FAccess::SessionProfile(*Project.Subsystem).bSessionProfileActive = true;
	EXPECT_FALSE(Project.Subsystem->ImportMod(Package, ModId, Error));
	EXPECT_EQ(Error, QuorvelImportMessages::SessionActive);
	FAccess::SessionProfile(*Project.Subsystem).bSessionProfileActive = false;

	// The same number and name give the same id as the offered package, so the import has to read
	// the package's id to find it in this set.
	FAccess::Registry(*Project.Subsystem).PendingRemovalModIds.Add(IdOf(FQuorvelFixtureMod(4, "Lamp")));
	EXPECT_FALSE(Project.Subsystem->ImportMod(Package, ModId, Error));
	EXPECT_EQ(Error, QuorvelImportMessages::PendingRemoval);
	// ModId is shared by the four refused calls, so an empty value here shows that none of them
	// set it.
	EXPECT_EQ(ModId, FString());
	EXPECT_EQ(Project.ModsFolderFiles(), TArray<FString>());
}

TEST(QuorvelModImport, IsRefusedWhileAStartUpOrARequestRuns)
{
	struct FCase
	{
		const char* Name;
		// Called with true to put the subsystem into the busy state and with false to end it.
		TFunction<void(UQuorvelSubsystem&, bool)> Running;
	};
	const FCase Cases[] = {
		{"start-up preparing", [](UQuorvelSubsystem& Subsystem, bool bOn) {
			 // Bound by reference so that the assignment changes the subsystem's own pointer. A
			 // preparation that exists counts as a running start-up, even though the project's
			 // readiness is already Ready.
			 TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe>& Preparation = FAccess::Startup(Subsystem).Preparation;
			 Preparation = bOn ? MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>().ToSharedPtr() : nullptr;
		 }},
		{"enable request", [](UQuorvelSubsystem& Subsystem, bool bOn) { FAccess::Status(Subsystem).bModChoiceRunning = bOn; }},
	};
	for (const FCase& Case : Cases)
	{
		FImportProject Project;
		const FString Package = Project.Offer(FQuorvelFixtureMod(5, "Torch"), TEXT("Torch.umod"));
		// A marker text: if the refusal wrote to LastError, this would be gone.
		FAccess::Status(*Project.Subsystem).LastError = TEXT("earlier");
		Case.Running(*Project.Subsystem, true);
		FString ModId;
		FString Error;
		EXPECT_FALSE(Project.Subsystem->ImportMod(Package, ModId, Error)) << Case.Name;
		EXPECT_EQ(Error, QuorvelImportMessages::Locked) << Case.Name;
		EXPECT_EQ(ModId, FString()) << Case.Name;
		EXPECT_EQ(Project.Subsystem->GetLastError(), TEXT("earlier")) << Case.Name;
		EXPECT_EQ(Project.ModsFolderFiles(), TArray<FString>()) << Case.Name << ": nothing installed, no lock left";

		// The same package is accepted once the state ends, so the refusal came from that state
		// and not from the package.
		Case.Running(*Project.Subsystem, false);
		ASSERT_TRUE(Project.Subsystem->ImportMod(Package, ModId, Error)) << Case.Name << ": " << ToUtf8(Error);
		// Nothing is pumped in between, so the discovery that registers the Mod has run before
		// ImportMod returns.
		EXPECT_TRUE(FAccess::Registry(*Project.Subsystem).Records.Contains(IdOf(FQuorvelFixtureMod(5, "Torch")))) << Case.Name << ": registered once it ran";
	}
}
