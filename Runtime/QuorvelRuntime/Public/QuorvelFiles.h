#pragma once

#include "CoreMinimal.h"

class FJsonObject;

// File primitives every part of the system goes through: digests, the strict JSON reader and the
// atomic writer, and the rules for names and paths. Paths follow Windows semantics as text.
namespace QuorvelFiles
{
	// Digests: 64 lower-case hexadecimal characters of SHA-256.

	// Length must not be negative, and Data must be given when Length is above 0.
	QUORVELRUNTIME_API FString Sha256Bytes(const uint8* Data, int64 Length);
	// The UTF-8 bytes of Text up to its first zero character.
	QUORVELRUNTIME_API FString Sha256Text(const FString& Text);
	// Streams the file in 1 MiB chunks; OutDigest is left unchanged on failure.
	[[nodiscard]] QUORVELRUNTIME_API bool Sha256File(const FString& Path, FString& OutDigest, FString& OutError);

	// JSON files: a root object of at most MaxBytes bytes of exact UTF-8 (a byte-order mark is
	// skipped; a zero byte, an invalid or an overlong sequence refuses the file), parsed by
	// QuorvelJson::ParseObject. The optional digests are of the decoded text (without the mark) and
	// of the raw bytes. OutObject is empty after a failure.
	[[nodiscard]] QUORVELRUNTIME_API bool ReadJson(const FString& Path, int64 MaxBytes, TSharedPtr<FJsonObject>& OutObject, FString& OutError,
		FString* OutTextSha256 = nullptr, FString* OutBytesSha256 = nullptr);
	// ReadJson's two steps, for a caller that handles a large file's bytes itself: the file's bytes
	// within MaxBytes (else ReadJson's failure text), and the checks and parse of such bytes.
	[[nodiscard]] QUORVELRUNTIME_API bool LoadJsonBytes(const FString& Path, int64 MaxBytes, TArray<uint8>& OutBytes, FString& OutError);
	[[nodiscard]] QUORVELRUNTIME_API bool ParseJsonBytes(const uint8* Bytes, int32 Count, int64 MaxBytes, TSharedPtr<FJsonObject>& OutObject);

	// Replaces Path with Text as UTF-8 without byte-order mark through a temporary file beside it
	// ("<target>.<32 hex digits>.tmp", moved over the target with write-through), then reads it
	// back. An existing target is either replaced whole or left as it was. The read-back must equal
	// Text exactly, case included; a text that begins with U+FEFF therefore fails it, since the
	// engine's text loader drops a leading byte-order mark.
	[[nodiscard]] QUORVELRUNTIME_API bool WriteUtf8Atomic(const FString& Path, const FString& Text, FString& OutError);
	// Writes Text as UTF-8 without byte-order mark to Path (replaced when it exists) and flushes it
	// to the device, so that a later write-through move of the file keeps its bytes.
	[[nodiscard]] QUORVELRUNTIME_API bool WriteUtf8Flushed(const FString& Path, const FString& Text);

	// Names.

	// A Mod identifier: 1 to 64 of a-z 0-9 - . _, a lower-case letter first, no "..", no final ".",
	// and a first dot-separated part that is no Windows device name.
	QUORVELRUNTIME_API bool IsId(const FString& Text);
	// A Mod namespace: "QV_" (any case) then letters, digits and "_", 4 to 64 characters in all.
	QUORVELRUNTIME_API bool IsPluginName(const FString& Text);
	// An engine module name: a letter, then letters, digits and "_", 1 to 128 characters.
	QUORVELRUNTIME_API bool IsModuleName(const FString& Text);
	// A text that can become an engine name as it stands: 1 to 1023 characters and no zero
	// character (a name would end at the first one). Outside text is checked with this before it
	// becomes a name, which the engine refuses to make of anything longer.
	QUORVELRUNTIME_API bool IsEngineName(const FString& Text);
	// An exact version MAJOR.MINOR.PATCH: each part 1 to 9 digits without a leading zero.
	QUORVELRUNTIME_API bool IsVersion(const FString& Text);

	// Paths.

	// A relative path inside a package, layout or workspace: 1 to 240 characters, "/" separators,
	// no "\", ":" or zero character, no empty, "." or ".." part.
	QUORVELRUNTIME_API bool IsSafeRelativePath(const FString& Text);
	// An absolute path that is safe to write: no device or extended-length prefix, and none of its
	// existing components is a link (reparse point). The walk reads each component's attributes
	// through the platform file; exactly "file not found" and "path not found" mean a component that
	// does not exist yet, every other read error refuses the path. On a share the walk stops at
	// "//server/share".
	QUORVELRUNTIME_API bool IsLinkFreePath(const FString& Path);
	QUORVELRUNTIME_API bool IsRegularPath(const FString& Path);
	// The extended-length form ("\\?\C:\..." or "\\?\UNC\server\share\...") of the full path, or ""
	// when the path climbs above its root.
	QUORVELRUNTIME_API FString ToLongPath(const FString& Path);
	// The game's own Mods folder. The other arguments do not change it: the editor, play-in-editor
	// and a legacy subdirectory setting all use the game's folder.
	QUORVELRUNTIME_API FString ResolveModsDirectory(const FString& GameDirectory, const FString& SavedDirectory, bool bEditor, const FString& LegacySubdirectory);
}

// Text rules of the manifest readers.

// A game version text: 1 to 64 characters, a letter or digit first, then letters, digits, "-", "."
// or "_".
QUORVELRUNTIME_API bool IsGameVersionText(const FString& Text);
// A SHA-256 digest text: exactly 64 characters of 0-9 and a-f (lower case only).
QUORVELRUNTIME_API bool IsSha256Hex(const FString& Text);
