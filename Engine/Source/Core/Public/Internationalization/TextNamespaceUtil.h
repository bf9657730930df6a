#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// A text namespace may carry the id of the package its text lives in, as a suffix of one space and
// the id in square brackets: "Menu [8A3F...]". The full namespace is what the localization data
// holds; the stripped one is what authors see.
namespace TextNamespaceUtil
{
	inline constexpr TCHAR PackageNamespaceStartMarker = TEXT('[');
	inline constexpr TCHAR PackageNamespaceEndMarker = TEXT(']');

	// Appends " [" + package id + "]". An empty package id leaves the namespace as it is. A namespace
	// that already carries a package suffix is left as it is, unless bAlwaysApplyPackageNamespace
	// asks for its suffix to be replaced. An empty namespace gets the suffix too (" [id]").
	CORE_API FString BuildFullNamespace(const FString& InTextNamespace, const FString& InPackageNamespace, const bool bAlwaysApplyPackageNamespace = false);

	// The package id of a full namespace, or "" when it has none.
	CORE_API FString ExtractPackageNamespace(const FString& InTextNamespace);

	// The namespace without its package suffix (exactly the one separating space and the brackets).
	CORE_API FString StripPackageNamespace(const FString& InTextNamespace);
	CORE_API void StripPackageNamespaceInline(FString& InOutTextNamespace);
}
