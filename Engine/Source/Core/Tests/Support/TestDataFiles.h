#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

#include <string>

// Files kept under a module's Tests/Data folder. A test source that names TEST_DATA_DIR gets that
// folder's path compiled in, so a test executable run by hand reads the same files as under CTest.
namespace TestDataFiles
{
	// Calls Visit with the name and the bytes of every file in Folder, in name order, and returns how
	// many there were. A file that cannot be read, or a folder without files, fails the test: a
	// replay of committed inputs never passes by finding none.
	int32 ForEachFile(const FString& Folder, TFunctionRef<void(const std::string& Name, const TArray<uint8>& Bytes)> Visit);
}
