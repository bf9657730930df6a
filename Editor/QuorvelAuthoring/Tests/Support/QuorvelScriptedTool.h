#pragma once

#include "QuorvelWorkspaceFixture.h"

#include "Containers/Array.h"
#include "Containers/UnrealString.h"

// A shell script standing in for QuorvelTool: it takes its orders from files named "<what>-<key>" in
// its folder and records the arguments of its n-th run, one per line, in "run-<n>" there.
namespace QuorvelScriptedTool
{
	// Writes an executable program at Path.
	void WriteProgram(FQuorvelWorkspaceFixture& Workspace, const FString& Path, const FString& Text);
	// Leaves or removes the order "<What>-<Key>" in Folder.
	void Set(FQuorvelWorkspaceFixture& Workspace, const FString& Folder, const TCHAR* What, const TCHAR* Key, const FString& Value);
	void Clear(const FString& Folder, const TCHAR* What, const TCHAR* Key);
	// The arguments of every run so far, in order.
	TArray<TArray<FString>> Runs(const FString& Folder);
}
