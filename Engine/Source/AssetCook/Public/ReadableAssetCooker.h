#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UBlueprint;
class UObject;
class UPackage;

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
// object gives values to reflected properties of the generated class's default object. Without
// graphs a Blueprint adds no script of its own: its class behaves as its parent does, with its
// defaults. With any of these it is compiled by the Kismet compiler, as the editor compiles it:
//
//   "Variables": [{"Name": "Count", "Type": "int", "Default": "0", "SaveGame": true}]
//   "Functions": [{"Name": "Twice", "Inputs": [{"Name": "X", "Type": "int"}],
//                  "Outputs": [{"Name": "ReturnValue", "Type": "int"}], "Nodes": [...], "Links": [...]}]
//   "EventGraph": {"Nodes": [...], "Links": [...]}
//
// A type is a pin category ("bool", "int", "real", "string", "name", "text", ...), followed for
// "object", "class", "struct", "enum" ... by ':' and the path of its class, struct or enum; a
// declaration may add "Container": "Array" or "Set" and "ByRef": true. A function named as one
// of the parent's overrides it and takes its parameters. A function graph has the nodes "Entry"
// and "Result" (linked "Entry.then" to "Result.execute" until a link of "Entry.then" replaces
// it). A node is {"Name": ..., "Class": <node class, "/Script/BlueprintGraph." when no path>,
// "Properties": {<reflected properties of the node>}, "Defaults": {<input pin>: <value text>}};
// an entry naming "Entry" or "Result" without "Class" gives properties (such as a fixed
// "NodeGuid") and defaults to that node. A call of a pure function has no execution pins unless
// "Properties" set "bIsPureFunc". A link is ["<node>.<pin>", "<node>.<pin>"]. Errors name the graph, node, pin or link; a compile error
// names its node. The cooked package holds the compiled classes, not the graphs.
struct ASSETCOOK_API FReadableAssetCooker
{
	// Called with each cooked object before it is saved.
	using FFinish = TFunction<void(UObject&)>;

	// The editor's form of each Blueprint that has graphs: its package as the game's editor saves
	// it, graphs kept, written below Folder under the same relative path before the cooked form
	// drops the graphs. Inspect, when set, first sees the compiled Blueprint with its graphs.
	struct FEditorForms
	{
		FString Folder;
		TFunction<void(UBlueprint&)> Inspect;
	};

	// Cooks every readable asset below SourceFolder into OutputFolder; PackageRoot is the long
	// package path of SourceFolder ("/Game/", "/<Plugin>/"). OutCooked receives the written files,
	// relative to OutputFolder. False with the reason on the first asset that cannot be cooked.
	static bool CookFolder(const FString& SourceFolder, const FString& PackageRoot, const FString& OutputFolder, const FFinish& Finish,
		TArray<FString>& OutCooked, FString& OutError);
	// The same, also writing the editor's forms (none when EditorForms.Folder is empty).
	static bool CookFolder(const FString& SourceFolder, const FString& PackageRoot, const FString& OutputFolder, const FFinish& Finish,
		const FEditorForms& EditorForms, TArray<FString>& OutCooked, FString& OutError);

	// Saves a loaded package into File in the game's form, as the cook leaves it: every Blueprint in
	// it (a map's Level Blueprint too) without its graphs, whose node classes only the editor has (its compiled classes stay);
	// Asset is the package's main object. A package without a graph saves as it is. False with the
	// reason when the package cannot be saved.
	static bool SaveGameForm(UPackage& Package, UObject& Asset, const FString& File, FString& OutError);
};
