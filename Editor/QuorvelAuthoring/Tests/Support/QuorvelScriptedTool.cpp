/*
 * Stands a script in for the tool and exchanges small files with it: Set and Clear leave and
 * withdraw its orders, and Runs reads back the arguments it recorded. The script folder has to be
 * set up first, since the program's text is formatted with its path.
 */
#include "QuorvelScriptedTool.h"

#include "Common/QuorvelEditorPaths.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

void FQuorvelScriptedToolFixture::SetUpScriptFolder()
{
	FQuorvelEditorUiFixture::SetUp();
	// The copy comes before UseInProcess, which takes the root and engine directories from
	// DistributionDir() at that moment.
	Workspace.UsePrivateDistribution();
	Workspace.UseInProcess();
	Script = Workspace.Root() / TEXT("Script");
	IFileManager::Get().MakeDirectory(*Script, true);
}

FString FQuorvelScriptedToolFixture::ToolPath()
{
	return QuorvelEditorPaths::GetEditorDataDir() / TEXT("Tools/QuorvelTool/QuorvelTool.exe");
}

void FQuorvelScriptedToolFixture::WriteProgram(const FString& Path, const FString& Text)
{
	Workspace.WriteText(Path, Text);
	ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Path), 0755), 0);
}

void FQuorvelScriptedToolFixture::Set(const TCHAR* What, const TCHAR* Key, const FString& Value)
{
	Workspace.WriteText(Script / FString::Printf(TEXT("%s-%s"), What, Key), Value);
}

void FQuorvelScriptedToolFixture::Clear(const TCHAR* What, const TCHAR* Key)
{
	IFileManager::Get().Delete(*(Script / FString::Printf(TEXT("%s-%s"), What, Key)));
}

TArray<TArray<FString>> FQuorvelScriptedToolFixture::Runs() const
{
	TArray<TArray<FString>> Result;
	for (int32 Index = 0;; ++Index)
	{
		FString Text;
		if (!FFileHelper::LoadFileToString(Text, *(Script / FString::Printf(TEXT("run-%d"), Index))))
		{
			// The first missing number ends the list, so "run-0" and "run-2" alone give one run.
			return Result;
		}
		TArray<FString> Lines;
		Text.ParseIntoArray(Lines, TEXT("\n"), false);
		// "a\nb\n" splits into "a", "b" and an empty string. Only that last one is dropped, so
		// empty arguments in between survive.
		if (Lines.Num() > 0 && Lines.Last().IsEmpty())
		{
			Lines.Pop();
		}
		Result.Add(Lines);
	}
}
