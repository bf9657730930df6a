#pragma once

#include "CoreMinimal.h"

// The platform's file dialogs. Nothing is shown: each dialog is answered by the dialog script
// (Framework/Application/DialogScript.h), which records the title, default folder and file, the
// filter ("Name (*.ext)|*.ext|...") and the flags. True when files were picked.
class DESKTOPPLATFORM_API IDesktopPlatform
{
public:
	virtual ~IDesktopPlatform() = default;
	virtual bool SaveFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
		const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames);
	virtual bool OpenFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
		const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames);
	// A folder dialog; true with the chosen folder, false when cancelled.
	virtual bool OpenDirectoryDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, FString& OutFolderName);
};
