/*
 * Lists a folder, loads its files one after another and hands each to the caller's visitor.
 */
#include "TestDataFiles.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

int32 TestDataFiles::ForEachFile(const FString& Folder, TFunctionRef<void(const std::string& Name, const TArray<uint8>& Bytes)> Visit)
{
	TArray<FString> Names;
	IFileManager::Get().FindFiles(Names, *Folder, TEXT(""));
	// Sorted so that the visiting order does not depend on how the file system lists the folder.
	Names.Sort();
	for (const FString& Name : Names)
	{
		const std::string Label(TCHAR_TO_UTF8(*Name));
		TArray<uint8> Bytes;
		if (!FFileHelper::LoadFileToArray(Bytes, *(Folder / Name)))
		{
			ADD_FAILURE() << "cannot read " << Label;
			// The visitor is skipped for this file, yet the returned count still includes it.
			continue;
		}
		Visit(Label, Bytes);
	}
	EXPECT_GT(Names.Num(), 0) << "no files in " << TCHAR_TO_UTF8(*Folder);
	return Names.Num();
}
