#pragma once

#include "QuorvelEditorUiFixture.h"

#include "Containers/Array.h"
#include "Containers/UnrealString.h"

// The editor on a private distribution, in process, with a shell script standing in for the
// distribution's QuorvelTool: the script takes its orders from files named "<what>-<key>" in its
// folder (Script) and records the arguments of its n-th run, one per line, in "run-<n>" there.
class FQuorvelScriptedToolFixture : public FQuorvelEditorUiFixture
{
protected:
	// The editor fixture's set-up, then the script's empty folder and, at ToolPath, Program with
	// its "%s" naming that folder. Called by the set-up of the fixture that writes the script.
	template <typename ProgramType>
	void SetUpScriptedTool(const ProgramType& Program)
	{
		SetUpScriptFolder();
		WriteProgram(ToolPath(), FString::Printf(Program, *Script));
	}

	// The distribution's QuorvelTool.
	static FString ToolPath();
	// Writes an executable program at Path.
	void WriteProgram(const FString& Path, const FString& Text);
	// Leaves or removes the order "<What>-<Key>".
	void Set(const TCHAR* What, const TCHAR* Key, const FString& Value = TEXT("1"));
	void Clear(const TCHAR* What, const TCHAR* Key);
	// The arguments of every run so far, in order.
	TArray<TArray<FString>> Runs() const;

	FString Script;

private:
	void SetUpScriptFolder();
};
