/*
 * Gives each test a controlled platform file chain and project folders, and helpers to write Paks
 * and list the mounted ones. SetUp takes out an existing Pak layer and may install a fresh one;
 * TearDown removes whatever Pak layers it finds before putting the old one back. The helpers look
 * the layer up in the chain on each call, so they also see one installed during the test.
 */
#include "QuorvelPakFixture.h"

#include "Lifecycle/QuorvelPakBackend.h"

#include "HAL/PlatformFileManager.h"
#include "IPlatformFilePak.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "PakWriter.h"

void FQuorvelPakFixture::SetUp()
{
	// Mounts left behind by earlier tests go first; a "PakFile" layer that is already in the chain
	// steps aside until the end of the test, so each test starts from the bare chain.
	QuorvelPakMounts::ResetForTests();
	PreviousLayer = PakLayer();
	if (PreviousLayer)
	{
		FPlatformFileManager::Get().RemovePlatformFile(PreviousLayer);
	}
	FPaths::SetProjectContentDir(Temp / TEXT("Project/Content/"));
	FPaths::SetProjectSavedDir(Temp / TEXT("Project/Saved/"));
	if (bInstallPakLayer)
	{
		FPakPlatformFile* Layer = FPakPlatformFile::CreatePakPlatformFile();
		ASSERT_NE(Layer, nullptr);
		// The current top of the chain becomes the new layer's lower level, so this has to come
		// before the layer is made the top itself.
		ASSERT_TRUE(Layer->Initialize(&FPlatformFileManager::Get().GetPlatformFile(), TEXT("")));
		FPlatformFileManager::Get().SetPlatformFile(*Layer);
	}
}

void FQuorvelPakFixture::TearDown()
{
	QuorvelPakMounts::ResetForTests();
	// Looks the layer up again after each removal, until none is left. Taking it out before the
	// delete keeps the chain from pointing at freed memory.
	while (FPakPlatformFile* Layer = PakLayer())
	{
		FPlatformFileManager::Get().RemovePlatformFile(Layer);
		delete Layer;
	}
	// These switches are static and would otherwise carry over into later tests.
	FPakPlatformFile::SetCreateFailsForTesting(false);
	FPakPlatformFile::SetInitializeFailsForTesting(false);
	if (PreviousLayer)
	{
		// The lower level is set while the chain's top is still another file; after the next call
		// the layer would be pointed at itself.
		PreviousLayer->SetLowerLevel(&FPlatformFileManager::Get().GetPlatformFile());
		FPlatformFileManager::Get().SetPlatformFile(*PreviousLayer);
	}
}

FPakPlatformFile* FQuorvelPakFixture::PakLayer()
{
	return static_cast<FPakPlatformFile*>(FPlatformFileManager::Get().FindPlatformFile(FPakPlatformFile::GetTypeName()));
}

FString FQuorvelPakFixture::MakePak(const FString& RelativePath, const FString& MountPoint, std::initializer_list<std::pair<const TCHAR*, std::string>> Files)
{
	FPakWriter Writer(MountPoint);
	FString Error;
	for (const auto& [Name, Text] : Files)
	{
		const TArray<uint8> Bytes(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
		EXPECT_TRUE(Writer.AddFile(Name, Bytes, Error)) << ToUtf8(Error);
	}
	const FString Path = Temp / *RelativePath;
	EXPECT_TRUE(Writer.WriteToFile(Path, Error)) << ToUtf8(Error);
	return Path;
}

std::vector<std::string> FQuorvelPakFixture::MountedPaks()
{
	std::vector<std::string> Result;
	if (FPakPlatformFile* Layer = PakLayer())
	{
		TArray<FString> Paks;
		Layer->GetMountedPakFilenames(Paks);
		for (FString Pak : Paks)
		{
			// The slash in the prefix stops a sibling folder from matching: with scratch folder
			// /t/a, /t/a/x.pak becomes x.pak while /t/ab/x.pak stays whole.
			Result.push_back(ToUtf8(Pak.StartsWith(Temp.Path() + TEXT("/")) ? Pak.Mid(Temp.Path().Len() + 1) : Pak));
		}
	}
	return Result;
}

std::string FQuorvelPakFixture::ReadText(const FString& Path)
{
	FString Text;
	return FFileHelper::LoadFileToString(Text, *Path) ? ToUtf8(Text) : "<missing>";
}
