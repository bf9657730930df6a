#include "ReadableAssetCooker.h"

#include "Dom/JsonObject.h"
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
	bool CookOne(const FString& File, const FString& Relative, const FString& PackageRoot, const FString& OutputFolder,
		const FReadableAssetCooker::FFinish& Finish, FString& OutWritten, FString& OutError)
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
			World->DestroyWorld(false);
			OutError = bSaved ? FString() : TEXT("cannot save the map ") + PackageName;
			return bSaved;
		}
		FString ClassPath;
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		UClass* Class = Asset->TryGetStringField(TEXT("Class"), ClassPath) ? FindObject<UClass>(nullptr, *ClassPath) : nullptr;
		if (!Class || Class->HasAnyClassFlags(CLASS_Abstract) || !Asset->TryGetObjectField(TEXT("Properties"), Properties))
		{
			OutError = Relative + TEXT(": needs \"Class\", a class that exists and is not abstract, and \"Properties\"");
			return false;
		}
		UObject* Object = NewObject<UObject>(Package, Class, FName(*Name), RF_Public | RF_Standalone);
		if (!FJsonObjectConverter::JsonObjectToUStruct(Properties->ToSharedRef(), Class, Object))
		{
			OutError = Relative + TEXT(": the properties do not fit ") + Class->GetPathName();
			return false;
		}
		if (Finish)
		{
			Finish(*Object);
		}
		OutWritten = (Folder.IsEmpty() ? Name : Folder / Name) + TEXT(".uasset");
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
	OutCooked.Reset();
	TArray<FString> Files;
	if (IFileManager::Get().DirectoryExists(*SourceFolder))
	{
		IFileManager::Get().FindFilesRecursive(Files, *SourceFolder, TEXT("*.json"), true, false);
	}
	Files.Sort();
	FString Base = SourceFolder;
	FPaths::NormalizeDirectoryName(Base);
	for (FString File : Files)
	{
		FPaths::NormalizeFilename(File);
		FString Relative = File;
		FPaths::MakePathRelativeTo(Relative, *(Base + TEXT("/")));
		FString Written;
		if (!CookOne(File, Relative, PackageRoot, OutputFolder, Finish, Written, OutError))
		{
			return false;
		}
		OutCooked.Add(Written);
	}
	return true;
}
