#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UObject;

// Cooks assets kept in a readable form into packages of the engine's format.
//
// A readable asset is a JSON file: {"Class": "/Script/<Module>.<Class>", "Properties": {...}} for
// an object whose reflected properties take the given values, or {"Map": true} for a map. An
// object may list "Subobjects": [{"Name": ..., "Class": ..., "Properties": {...}}], objects made
// inside it before its own properties are read, so those can refer to them by path
// ("<Package>.<Name>:<Subobject>"). The
// file "<Folder>/<Name>.json" below a content root becomes the package "<Root><Folder>/<Name>"
// holding the object "<Name>", written as "<Folder>/<Name>.uasset" (".umap" for a map) below the
// output folder.
//
// A Blueprint ("Class": "/Script/Engine.Blueprint" with its "ParentClass") is cooked with its
// generated class "<Name>_C" and skeleton class "SKEL_<Name>_C"; the optional "ClassDefaults"
// object gives values to reflected properties of the generated class's default object. Such a
// Blueprint adds no script of its own: its class behaves as its parent does, with its defaults.
struct ASSETCOOK_API FReadableAssetCooker
{
	// Called with each cooked object before it is saved.
	using FFinish = TFunction<void(UObject&)>;

	// Cooks every readable asset below SourceFolder into OutputFolder; PackageRoot is the long
	// package path of SourceFolder ("/Game/", "/<Plugin>/"). OutCooked receives the written files,
	// relative to OutputFolder. False with the reason on the first asset that cannot be cooked.
	static bool CookFolder(const FString& SourceFolder, const FString& PackageRoot, const FString& OutputFolder, const FFinish& Finish,
		TArray<FString>& OutCooked, FString& OutError);
};
