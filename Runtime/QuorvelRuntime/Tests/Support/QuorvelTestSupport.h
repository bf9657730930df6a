#pragma once

#include "CoreMinimal.h"
#include "CoreTestStrings.h"

#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for FString values: ASCII as is, other units as \uXXXX (GoogleTest prints
// FString values the same way, through PrintTo).
std::string ToDisplay(const FString& Text);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// scope ends. Path() has "/" separators and no trailing "/".
class FScopedTempDir
{
public:
	FScopedTempDir();
	~FScopedTempDir();
	FScopedTempDir(const FScopedTempDir&) = delete;
	FScopedTempDir& operator=(const FScopedTempDir&) = delete;

	const FString& Path() const { return Root; }
	FString operator/(const TCHAR* Relative) const { return Root / Relative; }

private:
	FString Root;
};

// Plain file helpers for fixtures, independent of the code under test.
std::string ToUtf8(const FString& Text);
void WriteBytes(const FString& Path, const std::vector<uint8>& Bytes);
std::vector<uint8> ReadBytes(const FString& Path);
// Names of the entries directly in Folder, sorted.
std::vector<std::string> ListFolder(const FString& Folder);

// A platform file layer that, while it lives, disturbs reads of files whose names end with a
// suffix (and of their atomic writes' temporaries): the bytes come back with ASCII letters upper-cased, a read fails once FailAfterBytes
// bytes have been delivered, or the handle cannot tell its size. Everything else goes to the
// layers below.
class FScopedReadDisturbance
{
public:
	enum class EMode
	{
		UpperCase,
		FailAfterBytes,
		SizeUnknown,
	};

	FScopedReadDisturbance(const FString& NameSuffix, EMode Mode, int64 FailAfterBytes = 0);
	~FScopedReadDisturbance();
	FScopedReadDisturbance(const FScopedReadDisturbance&) = delete;
	FScopedReadDisturbance& operator=(const FScopedReadDisturbance&) = delete;

	class FLayer;

private:
	FLayer* Layer;
};
