/*
 * Mounts small Paks over a scratch folder and checks what the file system then shows, both through
 * the layer itself and through IFileManager. The tests cover which Pak answers for a name, how
 * mounted entries are listed, stated and read, and which calls are refused. The fixture puts a new
 * layer on top of the platform file chain before each test and takes it out afterwards. The
 * switches that force a failure are static on the layer class, so they outlive a test unless they
 * are cleared.
 */
#include "IPlatformFilePak.h"

#include "PakWriter.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "PakTestUtils.h"

using namespace PakTests;
namespace fs = std::filesystem;

namespace
{
	// A Pak layer put on top of the physical layer for one test, and taken out again.
	class PakPlatformFile : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Layer.Reset(FPakPlatformFile::CreatePakPlatformFile());
			ASSERT_TRUE(Layer);
			// The platform file that is on top now becomes the layer's lower level, so this has to
			// come before SetPlatformFile, after which the top would be the layer itself.
			ASSERT_TRUE(Layer->Initialize(&FPlatformFileManager::Get().GetPlatformFile(), TEXT("")));
			FPlatformFileManager::Get().SetPlatformFile(*Layer);
			// Ends in a slash so that tests can append a relative name directly or pass it as a
			// mount point.
			Content = F(Scratch.Root / "Game" / "Content") + TEXT("/");
			fs::create_directories(Scratch.Root / "Game" / "Content");
		}

		void TearDown() override
		{
			// Has to happen before the Layer member destroys its object, or the manager would keep
			// a pointer to freed memory.
			FPlatformFileManager::Get().RemovePlatformFile(Layer.Get());
			// Cleared here as well as in the test, because a failed ASSERT leaves the test early
			// and the next one would inherit the switch.
			FPakPlatformFile::SetCreateFailsForTesting(false);
			FPakPlatformFile::SetInitializeFailsForTesting(false);
		}

		// Failures are recorded with EXPECT, which does not stop the helper, so a path comes back
		// even if the Pak could not be written.
		FString MakePak(const char* PakName, const FString& MountPoint, std::vector<std::pair<const TCHAR*, std::string>> Files)
		{
			FPakWriter Writer(MountPoint);
			FString Error;
			for (const auto& [Name, Data] : Files)
			{
				EXPECT_TRUE(Writer.AddFile(Name, Bytes(Data), Error)) << S(Error);
			}
			const FString Path = F(Scratch.Root / PakName);
			EXPECT_TRUE(Writer.WriteToFile(Path, Error)) << S(Error);
			return Path;
		}

		static std::string Load(const FString& Path)
		{
			FString Text;
			if (!FFileHelper::LoadFileToString(Text, *Path))
			{
				return "<missing>";
			}
			return S(Text);
		}

		FScopedLogCapture Logs;
		// Named after the running test so that tests do not share files. Declared before Layer, so
		// the layer is destroyed before the folder is deleted.
		FScratchFolder Scratch{::testing::UnitTest::GetInstance()->current_test_info()->name()};
		TUniquePtr<FPakPlatformFile> Layer;
		FString Content;
	};
}

TEST_F(PakPlatformFile, HigherOrderWinsAndUnmountRestoresTheLowerOne)
{
	PakTests::WriteAll(Scratch.Root / "Game" / "Content" / "Shared.uasset", "loose");
	const FString Low = MakePak("low.pak", Content, {{TEXT("Shared.uasset"), "low"}, {TEXT("LowOnly.uasset"), "low only"}});
	// The entry is spelled differently from the other Paks and its data is 5 bytes long, so the
	// size and the file name checked below show that this Pak answered.
	const FString High = MakePak("high.pak", TEXT("/elsewhere/"), {{TEXT("shared.UASSET"), "high!"}});
	const FString Tie = MakePak("tie.pak", Content, {{TEXT("Shared.uasset"), "tie"}});

	ASSERT_TRUE(Layer->Mount(*Low, 0));
	EXPECT_EQ(Load(Content + TEXT("Shared.uasset")), "low") << "a mounted Pak hides the loose file";
	const FString Negative = MakePak("negative.pak", Content, {{TEXT("Shared.uasset"), "negative"}});
	// The order is -1. This Pak is mounted after low.pak, so if -1 counted as equal to 0 the later
	// mount would win and "negative" would be loaded.
	ASSERT_TRUE(Layer->Mount(*Negative, 1512 - 1513));
	EXPECT_EQ(Load(Content + TEXT("Shared.uasset")), "low") << "an order below zero ranks lowest";
	ASSERT_TRUE(Layer->Unmount(*Negative));
	// The mount folder given to Mount replaces the Pak's own mount point.
	ASSERT_TRUE(Layer->Mount(*High, 1512, *Content));
	EXPECT_EQ(Load(Content + TEXT("Shared.uasset")), "high!");
	// high.pak has no such entry, so the look-up goes on to low.pak: a Pak hides single files, not
	// the whole folder it is mounted on.
	EXPECT_EQ(Load(Content + TEXT("LowOnly.uasset")), "low only");
	EXPECT_EQ(IFileManager::Get().FileSize(*(Content + TEXT("SHARED.uasset"))), 5);
	// The name comes back as the Pak spells it, not as the caller typed it.
	EXPECT_EQ(S(IFileManager::Get().GetFilenameOnDisk(*(Content + TEXT("SHARED.uasset")))), S(Content + TEXT("shared.UASSET")));
	EXPECT_FALSE(Layer->Mount(*High, 7)) << "a Pak is mounted once";

	// Equal orders: the later mount wins.
	ASSERT_TRUE(Layer->Mount(*Tie, 0));
	ASSERT_TRUE(Layer->Unmount(*High));
	// tie.pak was mounted while high.pak still covered the name; its rank shows only now, with
	// low.pak and tie.pak both at order 0.
	EXPECT_EQ(Load(Content + TEXT("Shared.uasset")), "tie");
	ASSERT_TRUE(Layer->Unmount(*Tie));
	EXPECT_EQ(Load(Content + TEXT("Shared.uasset")), "low");
	ASSERT_TRUE(Layer->Unmount(*Low));
	EXPECT_EQ(Load(Content + TEXT("Shared.uasset")), "loose");
	EXPECT_FALSE(IFileManager::Get().FileExists(*(Content + TEXT("LowOnly.uasset"))));
	EXPECT_FALSE(Layer->Unmount(*Low)) << "nothing left to unmount";

	TArray<FString> Mounted;
	Layer->GetMountedPakFilenames(Mounted);
	EXPECT_EQ(Mounted.Num(), 0);
}

TEST_F(PakPlatformFile, MountedFilesAreListedStatedAndReadOnly)
{
	PakTests::WriteAll(Scratch.Root / "Game" / "Content" / "Loose.txt", "loose");
	const FString Pak = MakePak("content.pak", TEXT("/ignored/"),
		{{TEXT("Maps/Level.umap"), "map"}, {TEXT("Maps/Sub/Deep.uasset"), "deep"}, {TEXT("Top.uasset"), "top"}});
	// Mounted below a folder that does not exist on disk.
	const FString Mount = Content + TEXT("Mods/QV_Test/Content/");
	ASSERT_TRUE(Layer->Mount(*Pak, 0, *Mount));

	IFileManager& Files = IFileManager::Get();
	EXPECT_TRUE(Files.DirectoryExists(*(Content + TEXT("Mods")))) << "folders on the way to the mount point exist";
	EXPECT_FALSE(Files.DirectoryExists(TEXT("")));
	EXPECT_TRUE(Files.DirectoryExists(*(Mount + TEXT("maps/sub"))));
	EXPECT_FALSE(Files.DirectoryExists(*(Mount + TEXT("Maps/Level.umap"))));
	EXPECT_TRUE(Files.FileExists(*(Mount + TEXT("Maps/Level.umap"))));
	EXPECT_FALSE(Files.FileExists(*(Mount + TEXT("Maps"))));
	EXPECT_EQ(Load(Mount + TEXT("Maps/../Top.uasset")), "top") << "paths are collapsed before look-up";
	// An entry reports the time stamp of the Pak file that holds it.
	EXPECT_EQ(Files.GetTimeStamp(*(Mount + TEXT("Top.uasset"))), FPlatformFileManager::GetPhysicalPlatformFile().GetTimeStamp(*Pak));

	TArray<FString> Found;
	Files.FindFilesRecursive(Found, *Content, TEXT("*.uasset"), true, false);
	// Sorted so that the checks do not depend on the order of the search; "Maps/..." comes before
	// "Top...".
	Found.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	ASSERT_EQ(Found.Num(), 2);
	EXPECT_EQ(S(Found[0]), S(Mount + TEXT("Maps/Sub/Deep.uasset")));
	EXPECT_EQ(S(Found[1]), S(Mount + TEXT("Top.uasset")));

	TArray<FString> Level;
	Files.FindFiles(Level, *(Mount + TEXT("maps/*.UMAP")), true, false);
	ASSERT_EQ(Level.Num(), 1);
	EXPECT_EQ(S(Level[0]), "Level.umap") << "one level, names only, patterns ignore case";

	std::string Listed;
	Layer->IterateDirectory(*Content, [&Listed](const TCHAR* Entry, bool bIsDirectory) {
		Listed += S(FPaths::GetCleanFilename(FString(Entry))) + (bIsDirectory ? "/ " : " ");
		return true;
	});
	// Only the direct children appear: the loose file from disk, and "Mods" once, which exists
	// only as the first step towards the mount point.
	EXPECT_EQ(Listed, "Loose.txt Mods/ ");

	FFileStatData Stat = Layer->GetStatData(*(Mount + TEXT("Maps/Sub/Deep.uasset")));
	EXPECT_TRUE(Stat.bIsValid && Stat.bIsReadOnly && !Stat.bIsDirectory);
	EXPECT_EQ(Stat.FileSize, 4);
	Stat = Layer->GetStatData(*(Mount + TEXT("Maps")));
	EXPECT_TRUE(Stat.bIsValid && Stat.bIsDirectory);

	// Files of a Pak cannot be changed through the layer.
	const FString Top = Mount + TEXT("Top.uasset");
	EXPECT_TRUE(Layer->IsReadOnly(*Top));
	EXPECT_FALSE(Layer->DeleteFile(*Top));
	EXPECT_EQ(Layer->OpenWrite(*Top), nullptr);
	// The target comes first and the source second, so this tries to move the entry out of the
	// Pak.
	EXPECT_FALSE(Layer->MoveFile(*(Mount + TEXT("Moved.uasset")), *Top));
	EXPECT_FALSE(Layer->SetReadOnly(*Top, false));
	EXPECT_EQ(Load(Top), "top");

	// Reads stay inside the entry.
	TUniquePtr<IFileHandle> Handle(Layer->OpenRead(*(Mount + TEXT("Maps/Level.umap"))));
	ASSERT_TRUE(Handle);
	uint8 Buffer[8] = {};
	EXPECT_EQ(Handle->Size(), 3);
	// The entry "map" has 3 bytes, so a read of 4 is refused. From position 1 the remaining 2
	// bytes are "ap", and position 4 lies beyond the end.
	EXPECT_FALSE(Handle->Read(Buffer, 4));
	EXPECT_TRUE(Handle->Seek(1));
	EXPECT_TRUE(Handle->Read(Buffer, 2));
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer), 2), "ap");
	EXPECT_FALSE(Handle->Seek(4));
	EXPECT_FALSE(Handle->Write(Buffer, 1));
}

TEST_F(PakPlatformFile, RefusesInvalidPaksAndUninitialisedLayers)
{
	const FString Pak = MakePak("content.pak", Content, {{TEXT("A.uasset"), "a"}});
	PakTests::WriteAll(Scratch.Root / "broken.pak", "FPAK");
	EXPECT_FALSE(Layer->Mount(*F(Scratch.Root / "broken.pak"), 0));
	EXPECT_FALSE(Layer->Mount(*F(Scratch.Root / "missing.pak"), 0));

	// Used directly and never put into the platform file chain. The refused null call leaves it
	// uninitialised, so the next Initialize can still succeed.
	FPakPlatformFile Fresh;
	EXPECT_FALSE(Fresh.Mount(*Pak, 0)) << "not initialised";
	EXPECT_FALSE(Fresh.Initialize(nullptr, TEXT(""))) << "no lower layer";
	EXPECT_TRUE(Fresh.Initialize(&FPlatformFileManager::GetPhysicalPlatformFile(), TEXT("")));
	EXPECT_FALSE(Fresh.Initialize(&FPlatformFileManager::GetPhysicalPlatformFile(), TEXT(""))) << "initialised twice";
	EXPECT_TRUE(Fresh.Mount(*Pak, 0));
}

TEST_F(PakPlatformFile, CreationAndInitialisationFailuresCanBeInjected)
{
	EXPECT_EQ(FPlatformFileManager::Get().FindPlatformFile(TEXT("PakFile")), Layer.Get());

	FPakPlatformFile::SetCreateFailsForTesting(true);
	EXPECT_EQ(FPakPlatformFile::CreatePakPlatformFile(), nullptr);
	FPakPlatformFile::SetCreateFailsForTesting(false);

	FPakPlatformFile::SetInitializeFailsForTesting(true);
	TUniquePtr<FPakPlatformFile> Second(FPakPlatformFile::CreatePakPlatformFile());
	ASSERT_TRUE(Second);
	// Creation is not affected by this switch, only Initialize. The same object can be initialised
	// once the switch is off.
	EXPECT_FALSE(Second->Initialize(&FPlatformFileManager::Get().GetPlatformFile(), TEXT("")));
	FPakPlatformFile::SetInitializeFailsForTesting(false);
	EXPECT_TRUE(Second->Initialize(&FPlatformFileManager::Get().GetPlatformFile(), TEXT("")));
}
