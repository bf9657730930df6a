#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/CoreMisc.h"

// What the running program was built as. The engine fixes it at compile time; here launch code and
// tests set it.
enum class EBuildTargetType : uint8
{
	Unknown,
	Game,
	Server,
	Client,
	Editor,
	Program
};

// "Game", "Server", "Client", "Editor", "Program"; "Unknown" otherwise.
CORE_API const TCHAR* LexToString(EBuildTargetType Type);
CORE_API bool LexTryParseString(EBuildTargetType& OutType, const TCHAR* Text);

class CORE_API FApp
{
public:
	// No person is there to answer dialogs (automation, build machines, -unattended).
	static bool IsUnattended();
	static void SetUnattended(bool bValue);

	// True outside the editor and while the editor plays a world.
	static bool IsGame() { return !GIsEditor || GIsPlayInEditorWorld; }

	static const TCHAR* GetProjectName();
	static void SetProjectName(const TCHAR* Name);

	static EBuildTargetType GetBuildTargetType();
	static void SetBuildTargetType(EBuildTargetType Type);
};

// Saves the run state (editor, play-in-editor, commandlet, dedicated server, unattended, project
// name, build target) and restores it at the end of the scope, so a test can set any mode.
class CORE_API FScopedAppState
{
public:
	FScopedAppState();
	~FScopedAppState();
	FScopedAppState(const FScopedAppState&) = delete;
	FScopedAppState& operator=(const FScopedAppState&) = delete;

private:
	bool bEditor;
	bool bPlayInEditor;
	bool bCommandlet;
	bool bDedicatedServer;
	bool bUnattended;
	FString ProjectName;
	EBuildTargetType BuildTarget;
};
