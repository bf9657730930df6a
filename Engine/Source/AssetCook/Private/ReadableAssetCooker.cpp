/*
 * Turns a folder of JSON descriptions into saved packages. CookFolder collects the files, orders
 * them so that parent Blueprints come first and passes them one by one to CookOne, which builds
 * the object in memory, fills it, gives a Blueprint its classes and saves it. The order matters
 * because a derived Blueprint looks for its parent class among the objects already in memory. The
 * first failure ends the cook with a message that names the asset. SaveGameForm is a separate way
 * in, for a package that is already in memory: it strips the Blueprint graphs and saves the rest.
 */
#include "ReadableAssetCooker.h"

#include "ReadableBlueprintGraphs.h"

#include "Dom/JsonObject.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "JsonObjectConverter.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// One entry of "Subobjects": an object of a class that exists and is not abstract, under a
	// name that is new inside Outer, with its properties.
	bool CookSubobject(const TSharedPtr<FJsonValue>& Entry, UObject& Outer, const FString& Relative, int32 Index, FString& OutError)
	{
		const TSharedPtr<FJsonObject>* Fields = nullptr;
		FString Name;
		FString ClassPath;
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		UClass* Class = nullptr;
		// An entry that is no object, or lacks a name or class, leaves Class null. The test below
		// therefore covers these cases too, and may use Fields once Class is known to be set.
		if (Entry.IsValid() && Entry->TryGetObject(Fields) && (*Fields)->TryGetStringField(TEXT("Name"), Name) && (*Fields)->TryGetStringField(TEXT("Class"), ClassPath))
		{
			Class = FindObject<UClass>(nullptr, *ClassPath);
		}
		// The name must be free inside Outer, so a second entry of the same name is refused
		// instead of being built over the first.
		if (!Class || Class->HasAnyClassFlags(CLASS_Abstract) || Name.IsEmpty() || Name.Len() >= NAME_SIZE || FindObject<UObject>(&Outer, *Name)
			|| !(*Fields)->TryGetObjectField(TEXT("Properties"), Properties))
		{
			OutError = FString::Printf(TEXT("%s: subobject %d needs a new \"Name\", \"Class\", a class that exists and is not abstract, and \"Properties\""),
				*Relative, Index);
			return false;
		}
		UObject* Object = NewObject<UObject>(&Outer, Class, FName(*Name), RF_Public);
		if (!FJsonObjectConverter::JsonObjectToUStruct(Properties->ToSharedRef(), Class, Object))
		{
			OutError = FString::Printf(TEXT("%s: the properties of subobject %s do not fit %s"), *Relative, *Name, *Class->GetPathName());
			return false;
		}
		return true;
	}

	// The generated and skeleton classes of a Blueprint, laid out from its parent (compiled from
	// its graphs when it has any), and the default object with the asset's class defaults.
	bool GenerateClass(UBlueprint& Blueprint, const FJsonObject& Asset, const FString& Relative, FString& OutError)
	{
		UClass* Parent = Blueprint.ParentClass.Get();
		if (!Parent || Parent->HasAnyClassFlags(CLASS_Interface))
		{
			OutError = Relative + TEXT(": a Blueprint needs a \"ParentClass\" that exists and is a class");
			return false;
		}
		// With graphs the Blueprint compiler makes the classes; without them two plain classes
		// derived from the parent are enough.
		if (FReadableBlueprintGraphs::Describes(Asset))
		{
			if (!FReadableBlueprintGraphs(Blueprint, Relative).Compile(Asset, OutError))
			{
				return false;
			}
		}
		else
		{
			UPackage* Package = Blueprint.GetOutermost();
			const FString Name = Blueprint.GetName();
			// The classes lie in the package, beside the Blueprint and not inside it, which gives
			// the path "<Package>.<Name>_C" that a derived asset writes as its "ParentClass".
			UBlueprintGeneratedClass* Generated = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(*UBlueprint::GetGeneratedClassName(Name)), Parent, &Blueprint);
			UBlueprintGeneratedClass* Skeleton = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(*UBlueprint::GetSkeletonClassName(Name)), Parent, &Blueprint);
			Blueprint.GeneratedClass = Generated;
			Blueprint.SkeletonGeneratedClass = Skeleton;
			Skeleton->LinkGeneratedClass();
			Generated->LinkGeneratedClass();
		}
		UClass* Class = Blueprint.GeneratedClass.Get();
		const TSharedPtr<FJsonObject>* Defaults = nullptr;
		// Class defaults live on the class's default object, not on the Blueprint, so they can be
		// applied only once the class is linked or compiled. Without the field the parent's values
		// stand.
		if (Asset.TryGetObjectField(TEXT("ClassDefaults"), Defaults)
			&& !FJsonObjectConverter::JsonObjectToUStruct(Defaults->ToSharedRef(), Class, Class->GetDefaultObject()))
		{
			OutError = Relative + TEXT(": the class defaults do not fit ") + Parent->GetPathName();
			return false;
		}
		return true;
	}

	// The package of a Blueprint's "ParentClass" when it is a class path ("<Package>.<Name>_C").
	FString ParentPackage(const FString& File)
	{
		FString Text;
		TSharedPtr<FJsonObject> Asset;
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		FString Parent;
		// A file that cannot be read or names no parent yields an empty string and no error;
		// CookOne reads the file again and reports what is wrong with it.
		if (!FFileHelper::LoadFileToString(Text, *File) || !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Asset) || !Asset.IsValid()
			|| !Asset->TryGetObjectField(TEXT("Properties"), Properties) || !(*Properties)->TryGetStringField(TEXT("ParentClass"), Parent))
		{
			return FString();
		}
		FString Package;
		// Splits at the first dot: "/Game/Chars/BP_Base.BP_Base_C" gives "/Game/Chars/BP_Base".
		return Parent.Split(TEXT("."), &Package, nullptr) ? Package : FString();
	}

	// The files in path order, except that a Blueprint comes after the Blueprint of this cook it
	// derives from, so that its parent class exists when it is made.
	TArray<FString> ParentsFirst(const TArray<FString>& Files, const FString& Base, const FString& PackageRoot)
	{
		TMap<FString, FString> FileOfPackage;
		for (const FString& File : Files)
		{
			FString Relative = File;
			FPaths::MakePathRelativeTo(Relative, *(Base + TEXT("/")));
			const FString Folder = FPaths::GetPath(Relative);
			const FString Name = FPaths::GetBaseFilename(Relative);
			// The key must be built just as CookOne builds the package name, or parents are not
			// found. PackageRoot is joined without a separator and so has to end in a slash:
			// "/Game/" and "Chars/BP_A.json" give "/Game/Chars/BP_A".
			FileOfPackage.Add(PackageRoot + (Folder.IsEmpty() ? Name : Folder / Name), File);
		}
		TArray<FString> Ordered;
		TSet<FString> Placed;
		TSet<FString> Visiting;
		// Places a file after its parent, depth first. For A, B and C, where A derives from C, the
		// result is C, A, B. Visiting stops a cycle: if A and B name each other, Place(A) enters
		// B, B finds A in progress and is placed, then A follows.
		TFunction<void(const FString&)> Place = [&](const FString& File) {
			if (Placed.Contains(File) || Visiting.Contains(File))
			{
				return;
			}
			Visiting.Add(File);
			// A parent outside this cook is not in the map and does not affect the order.
			if (const FString* Parent = FileOfPackage.Find(ParentPackage(File)))
			{
				Place(*Parent);
			}
			Visiting.Remove(File);
			Placed.Add(File);
			Ordered.Add(File);
		};
		for (const FString& File : Files)
		{
			Place(File);
		}
		return Ordered;
	}

	// Cooks one file and sets OutWritten to the path of the result relative to the output folder.
	// A map is saved as a new world and returns early, so neither class, properties nor Finish
	// apply to it.
	bool CookOne(const FString& File, const FString& Relative, const FString& PackageRoot, const FString& OutputFolder,
		const FReadableAssetCooker::FFinish& Finish, const FReadableAssetCooker::FEditorForms& EditorForms, FString& OutWritten, FString& OutError)
	{
		const FString Folder = FPaths::GetPath(Relative);
		const FString Name = FPaths::GetBaseFilename(Relative);
		const FString PackageName = PackageRoot + (Folder.IsEmpty() ? Name : Folder / Name);
		FString Text;
		TSharedPtr<FJsonObject> Asset;
		if (!FFileHelper::LoadFileToString(Text, *File) || !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Asset) || !Asset.IsValid())
		{
			OutError = Relative + TEXT(": not a readable asset (a JSON object)");
			return false;
		}
		UPackage* Package = CreatePackage(*PackageName);
		bool bMap = false;
		if (Asset->TryGetBoolField(TEXT("Map"), bMap) && bMap)
		{
			OutWritten = (Folder.IsEmpty() ? Name : Folder / Name) + TEXT(".umap");
			UWorld* World = UWorld::CreateWorld(EWorldType::Inactive, false, FName(*Name), Package);
			const bool bSaved = UPackage::SavePackage(Package, World, RF_NoFlags, *(OutputFolder / OutWritten));
			// The world goes whether or not it was saved; the result was taken before.
			World->DestroyWorld(false);
			OutError = bSaved ? FString() : TEXT("cannot save the map ") + PackageName;
			return bSaved;
		}
		FString ClassPath;
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		// FindObject looks in memory and loads nothing, so the class must already exist there.
		UClass* Class = Asset->TryGetStringField(TEXT("Class"), ClassPath) ? FindObject<UClass>(nullptr, *ClassPath) : nullptr;
		if (!Class || Class->HasAnyClassFlags(CLASS_Abstract) || !Asset->TryGetObjectField(TEXT("Properties"), Properties))
		{
			OutError = Relative + TEXT(": needs \"Class\", a class that exists and is not abstract, and \"Properties\"");
			return false;
		}
		const TArray<TSharedPtr<FJsonValue>>* Subobjects = nullptr;
		// The field may be missing, which leaves the pointer null and skips the loop below, but a
		// value of another type is refused.
		if (Asset->HasField(TEXT("Subobjects")) && !Asset->TryGetArrayField(TEXT("Subobjects"), Subobjects))
		{
			OutError = Relative + TEXT(": \"Subobjects\" is not an array");
			return false;
		}
		UObject* Object = NewObject<UObject>(Package, Class, FName(*Name), RF_Public | RF_Standalone);
		// Subobjects are made before the asset's own properties are applied, so a property that
		// names one finds it.
		for (int32 Index = 0; Subobjects && Index < Subobjects->Num(); ++Index)
		{
			if (!CookSubobject((*Subobjects)[Index], *Object, Relative, Index, OutError))
			{
				// The half-made object leaves the package, so the asset can be cooked again.
				Object->Rename(*MakeUniqueObjectName(GetTransientPackage(), Class, FName(*Name)).ToString(), GetTransientPackage());
				// Without the standalone flag the garbage collector is free to take the object.
				Object->ClearFlags(RF_Standalone);
				Object->MarkAsGarbage();
				return false;
			}
		}
		if (!FJsonObjectConverter::JsonObjectToUStruct(Properties->ToSharedRef(), Class, Object))
		{
			OutError = Relative + TEXT(": the properties do not fit ") + Class->GetPathName();
			return false;
		}
		OutWritten = (Folder.IsEmpty() ? Name : Folder / Name) + TEXT(".uasset");
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Object))
		{
			// Must follow the properties, because they set the ParentClass that GenerateClass
			// reads.
			if (!GenerateClass(*Blueprint, *Asset, Relative, OutError))
			{
				return false;
			}
			if (FReadableBlueprintGraphs::Describes(*Asset))
			{
				if (!EditorForms.Folder.IsEmpty())
				{
					if (EditorForms.Inspect)
					{
						EditorForms.Inspect(*Blueprint);
					}
					// The same package is saved twice: here with its graphs for the editor, and at
					// the end without them. The graphs may therefore be dropped only after this
					// save.
					if (!UPackage::SavePackage(Package, Object, RF_Standalone, *(EditorForms.Folder / OutWritten)))
					{
						OutError = TEXT("cannot save the editor's form of ") + PackageName;
						FReadableBlueprintGraphs::DropGraphs(*Blueprint);
						return false;
					}
				}
				FReadableBlueprintGraphs::DropGraphs(*Blueprint);
			}
		}
		// Runs after the editor's form is on disk, so what Finish changes reaches the output file
		// alone.
		if (Finish)
		{
			Finish(*Object);
		}
		if (!UPackage::SavePackage(Package, Object, RF_Standalone, *(OutputFolder / OutWritten)))
		{
			OutError = TEXT("cannot save ") + PackageName;
			return false;
		}
		return true;
	}
}

bool FReadableAssetCooker::CookFolder(const FString& SourceFolder, const FString& PackageRoot, const FString& OutputFolder, const FFinish& Finish,
	TArray<FString>& OutCooked, FString& OutError)
{
	return CookFolder(SourceFolder, PackageRoot, OutputFolder, Finish, FEditorForms(), OutCooked, OutError);
}

bool FReadableAssetCooker::CookFolder(const FString& SourceFolder, const FString& PackageRoot, const FString& OutputFolder, const FFinish& Finish,
	const FEditorForms& EditorForms, TArray<FString>& OutCooked, FString& OutError)
{
	OutCooked.Reset();
	TArray<FString> Files;
	// A missing folder counts as an empty one: nothing is cooked and the call succeeds.
	if (IFileManager::Get().DirectoryExists(*SourceFolder))
	{
		IFileManager::Get().FindFilesRecursive(Files, *SourceFolder, TEXT("*.json"), true, false);
	}
	Files.Sort();
	FString Base = SourceFolder;
	FPaths::NormalizeDirectoryName(Base);
	for (FString& File : Files)
	{
		FPaths::NormalizeFilename(File);
	}
	for (const FString& File : ParentsFirst(Files, Base, PackageRoot))
	{
		FString Relative = File;
		FPaths::MakePathRelativeTo(Relative, *(Base + TEXT("/")));
		FString Written;
		if (!CookOne(File, Relative, PackageRoot, OutputFolder, Finish, EditorForms, Written, OutError))
		{
			// OutCooked keeps the assets finished before the failing one, and their files stay on
			// disk.
			return false;
		}
		OutCooked.Add(Written);
	}
	return true;
}

// Changes the package in memory, not just the file: the graphs are gone afterwards, so an editor's
// form has to be saved before this call.
bool FReadableAssetCooker::SaveGameForm(UPackage& Package, UObject& Asset, const FString& File, FString& OutError)
{
	// Nested objects too: a map's Level Blueprint lies inside its level.
	TArray<UObject*> Inner;
	// The objects are gathered first, because DropGraphs moves graphs out of the package while the
	// loop runs.
	GetObjectsWithOuter(&Package, Inner, true);
	for (UObject* Object : Inner)
	{
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Object))
		{
			FReadableBlueprintGraphs::DropGraphs(*Blueprint);
		}
	}
	if (!UPackage::SavePackage(&Package, &Asset, RF_Standalone, *File))
	{
		OutError = TEXT("cannot save the game's form of ") + Package.GetName();
		return false;
	}
	return true;
}
