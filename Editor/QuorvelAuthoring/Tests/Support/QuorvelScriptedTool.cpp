#include "QuorvelScriptedTool.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace QuorvelScriptedTool
{
	void WriteProgram(FQuorvelWorkspaceFixture& Workspace, const FString& Path, const FString& Text)
	{
		Workspace.WriteText(Path, Text);
		ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Path), 0755), 0);
	}

	void Set(FQuorvelWorkspaceFixture& Workspace, const FString& Folder, const TCHAR* What, const TCHAR* Key, const FString& Value)
	{
		Workspace.WriteText(Folder / FString::Printf(TEXT("%s-%s"), What, Key), Value);
	}

	void Clear(const FString& Folder, const TCHAR* What, const TCHAR* Key)
	{
		IFileManager::Get().Delete(*(Folder / FString::Printf(TEXT("%s-%s"), What, Key)));
	}

	TArray<TArray<FString>> Runs(const FString& Folder)
	{
		TArray<TArray<FString>> Result;
		for (int32 Index = 0;; ++Index)
		{
			FString Text;
			if (!FFileHelper::LoadFileToString(Text, *(Folder / FString::Printf(TEXT("run-%d"), Index))))
			{
				return Result;
			}
			TArray<FString> Lines;
			Text.ParseIntoArray(Lines, TEXT("\n"), false);
			if (Lines.Num() > 0 && Lines.Last().IsEmpty())
			{
				Lines.Pop();
			}
			Result.Add(Lines);
		}
	}
}
