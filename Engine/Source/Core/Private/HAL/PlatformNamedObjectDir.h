#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

#include <string>

// Shared by named events and named pipes: where their files live and how a name becomes a file
// name. Every object of the user lives in one private folder, so "Local\" names are seen by all
// processes of the user and by nobody else.
namespace UE::Core::Private
{
	// The per-user folder ("$XDG_RUNTIME_DIR/engine-named-objects" or "/tmp/engine-named-objects-<uid>"), created with
	// mode 0700 when missing. Returns false with a Win32 error number when the folder cannot be
	// made, is not a real folder, belongs to someone else or is open to others.
	bool GetNamedObjectDir(std::string& OutDir, uint32& OutError);

	// A fixed-length file name for an object name (FNV-1a of its UTF-8 form), so that any name
	// fits in a socket address and no name can reach outside the folder.
	std::string NamedObjectFileName(const char* Kind, const FString& Name);
}
