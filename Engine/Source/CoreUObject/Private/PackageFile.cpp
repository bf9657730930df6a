/*
 * Saves a package as a short binary header followed by a UTF-8 text body, and loads it back.
 * Saving collects the package's objects, derives hard and soft dependencies from what they refer
 * to, and writes one block of lines per object. Loading parses those lines, loads the hard
 * dependencies, creates the objects with run-time types first, and then fills in values, source
 * data and scripts. The writer and the parser share literal keywords, so they have to change
 * together. A static set of names in progress ends circular loads.
 */
#include "UObject/Package.h"

#include "ObjectRegistry.h"
#include "PackageStructs.h"
#include "PropertyText.h"
#include "HAL/FileManager.h"
#include "Logging/LogMacros.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/PackageFileContents.h"
#include "UObject/PackageFileSummary.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/ObjectSourceData.h"
#include "UObject/SoftReferences.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "Templates/Casts.h"

#include <set>

DEFINE_LOG_CATEGORY_STATIC(LogPackageFile, Log, All);

using namespace UE::CoreUObject::PackageFormat;
using namespace UE::CoreUObject::PropertyText;

TMulticastDelegate<void(const FString&, UPackage*)> UPackage::PackageSavedEvent;
TMulticastDelegate<void(const FString&, UPackage*, FObjectPostSaveContext)> UPackage::PackageSavedWithContextEvent;

namespace
{
	TSet<FName>& GetInjectedSaveFailures()
	{
		static TSet<FName> Failures;
		return Failures;
	}

	// The flags that go to disk. Loading applies the same mask, so other bits found in a file are
	// dropped.
	constexpr EObjectFlags SavedObjectFlags =
		EObjectFlags(RF_Public | RF_Standalone | RF_Transactional | RF_ClassDefaultObject | RF_ArchetypeObject | RF_DefaultSubObject);

	// Records the objects a value refers to.
	class FReferenceRecorder : public FReferenceCollector
	{
	public:
		void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject) override
		{
			(void)ReferencingObject;
			if (Object)
			{
				Found.Add(Object);
			}
		}
		TArray<UObject*> Found;
	};

	// Writes the low Size bytes, least significant first, whatever the byte order of the machine:
	// 0x0102 with Size 2 gives 02 01.
	void AppendInt(TArray<uint8>& Bytes, uint32 Value, int32 Size)
	{
		for (int32 Index = 0; Index < Size; ++Index)
		{
			Bytes.Add(static_cast<uint8>(Value >> (8 * Index)));
		}
	}

	// One parsed "Object" block. The class and the values stay text, so a file's contents can be
	// listed without its classes being in memory.
	struct FSavedObject
	{
		FString Path;
		FString ClassPath;
		uint32 Flags = 0;
		TArray<TPair<FString, FString>> Values;
		TArray<TPair<FName, FString>> Tags;
		// The "@" lines of a type made at run time.
		TArray<FString> StructLines;
		// The "Data" line: the object's source data beside its properties.
		TArray<uint8> SourceData;
	};

	struct FSavedPackage
	{
		// Also the parser's verdict: if it is empty after the last line, the body is refused.
		FString Name;
		TArray<TPair<FName, bool>> Dependencies;
		// Soft references to other packages (true: editor-only); nothing loads them first.
		TArray<TPair<FName, bool>> SoftDependencies;
		TArray<FSavedObject> Objects;
	};

	// Reads a file into its parts; false with the reason when it is not a package file of ours.
	bool ReadPackageFile(const FString& Filename, FSavedPackage& Out, FString& OutError)
	{
		TArray<uint8> Bytes;
		if (!FFileHelper::LoadFileToArray(Bytes, *Filename))
		{
			OutError = FString::Printf(TEXT("\"%s\" cannot be read"), *Filename);
			return false;
		}
		FMemoryReader Reader(Bytes);
		FPackageFileSummary Summary;
		Reader << Summary;
		if (Summary.Tag != PackageFileTag)
		{
			OutError = FString::Printf(TEXT("\"%s\" is not a package file"), *Filename);
			return false;
		}
		if (Summary.LegacyFileVersion < FPackageFileSummary::OldestReadableLegacyVersion || Summary.IsFileVersionTooNew())
		{
			OutError = FString::Printf(TEXT("\"%s\" was saved by a newer engine (%d, %d)"), *Filename, Summary.FileVersionUE.FileVersionUE4,
				Summary.FileVersionUE.FileVersionUE5);
			return false;
		}
		const int32 BodyStart = static_cast<int32>(Reader.Tell());
		const int32 BodySize = Summary.BodySize;
		// The conversion below reads BodySize bytes from BodyStart, and this equality keeps that
		// read inside the array. SavePackage writes a 38-byte header, so a 138-byte file must
		// record a body of 100.
		if (Reader.IsError() || BodySize != Bytes.Num() - BodyStart)
		{
			OutError = FString::Printf(TEXT("\"%s\" is truncated or has trailing bytes"), *Filename);
			return false;
		}
		FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Bytes.GetData() + BodyStart), BodySize);
		const FString Body(Converted.Length(), Converted.Get());
		TArray<FString> Lines;
		Body.ParseIntoArray(Lines, TEXT("\n"), true);
		// The block that tag, data, "@" and value lines belong to; null outside "Object" ...
		// "End", where such lines are not accepted.
		FSavedObject* Current = nullptr;
		for (const FString& Line : Lines)
		{
			const TCHAR* Cursor = *Line;
			// Each call moves Cursor past one quoted string, so reads can be chained. A failed
			// read leaves Cursor null, and later calls then fail too.
			auto Quoted = [&Cursor](FString& Value) -> bool
			{
				Cursor = Cursor ? ReadQuoted(SkipWhitespace(Cursor), Value) : nullptr;
				return Cursor != nullptr;
			};
			if (const TCHAR* Rest = Expect(Cursor, TEXT("Package ")))
			{
				Cursor = Rest;
				// The package's name must be able to become a name: readers of the file make one of it.
				if (!Quoted(Out.Name) || Out.Name.Len() >= NAME_SIZE)
				{
					Out.Name.Empty();
					break;
				}
				continue;
			}
			const TCHAR* SoftRest = Expect(Cursor, TEXT("SoftDependency "));
			if (const TCHAR* Rest = SoftRest ? SoftRest : Expect(Cursor, TEXT("Dependency ")))
			{
				// The word after the name is "EditorOnly" or "Game"; anything but "EditorOnly"
				// counts as needed by the game.
				Cursor = Rest;
				FString Name;
				if (!Quoted(Name))
				{
					break;
				}
				if (Name.Len() >= NAME_SIZE)
				{
					Out.Name.Empty();
					break;
				}
				(SoftRest ? Out.SoftDependencies : Out.Dependencies).Add(TPair<FName, bool>(FName(*Name), FString(SkipWhitespace(Cursor)) == TEXT("EditorOnly")));
				continue;
			}
			if (const TCHAR* Rest = Expect(Cursor, TEXT("Object ")))
			{
				Cursor = Rest;
				FSavedObject Object;
				if (!Quoted(Object.Path) || !Quoted(Object.ClassPath))
				{
					break;
				}
				Object.Flags = static_cast<uint32>(FCString::Strtoui64(SkipWhitespace(Cursor), nullptr, 16));
				Out.Objects.Add(MoveTemp(Object));
				// Taken again after each Add, because a growing array may move its elements.
				Current = &Out.Objects.Last();
				continue;
			}
			if (const TCHAR* Rest = Current ? Expect(Cursor, TEXT("Tag ")) : nullptr)
			{
				Cursor = Rest;
				FString Name;
				FString Value;
				if (!Quoted(Name) || !Quoted(Value) || Name.IsEmpty() || Name.Len() >= NAME_SIZE)
				{
					Cursor = nullptr;
					break;
				}
				Current->Tags.Add(TPair<FName, FString>(FName(*Name), Value));
				continue;
			}
			if (const TCHAR* Rest = Current ? Expect(Cursor, TEXT("Data ")) : nullptr)
			{
				const FString Hex(Rest);
				// A second "Data" line for the same object is refused like an odd number of
				// digits. Two digits make one byte, so "0AFF" fills a buffer of two.
				bool bHex = Hex.Len() % 2 == 0 && Current->SourceData.IsEmpty();
				for (int32 Index = 0; bHex && Index < Hex.Len(); ++Index)
				{
					bHex = FChar::IsHexDigit(Hex[Index]);
				}
				if (!bHex)
				{
					// Source data read in part would load as other data: the file is refused.
					Out.Name.Empty();
					break;
				}
				Current->SourceData.SetNumUninitialized(Hex.Len() / 2);
				HexToBytes(Hex, Current->SourceData.GetData());
				continue;
			}
			if (Line.StartsWith(TEXT("@")) && Current)
			{
				Current->StructLines.Add(Line);
				continue;
			}
			if (Line.StartsWith(TEXT("\t")) && Current)
			{
				int32 Equals = INDEX_NONE;
				if (!Line.FindChar(TEXT('='), Equals))
				{
					Cursor = nullptr;
					break;
				}
				// Only the first '=' splits the line, so the value may hold more of them: a tab
				// and "Size=(X=1)" give the key "Size" and the value "(X=1)".
				Current->Values.Add(TPair<FString, FString>(Line.Mid(1, Equals - 1), Line.Mid(Equals + 1)));
				continue;
			}
			if (Line == TEXT("End"))
			{
				Current = nullptr;
				continue;
			}
			if (Line.StartsWith(TEXT("TextPackage ")))
			{
				continue;
			}
			Cursor = nullptr;
			break;
		}
		if (Out.Name.IsEmpty())
		{
			OutError = FString::Printf(TEXT("\"%s\" has a malformed body"), *Filename);
			return false;
		}
		return true;
	}

	// SAVE_NoError silences only the caller's output device; the log still gets the warning. The
	// result is false so that a failed check can return this call directly.
	bool Refuse(const FSavePackageArgs& Args, const FString& Message)
	{
		if (!(Args.SaveFlags & SAVE_NoError) && Args.Error)
		{
			Args.Error->Log(Message);
		}
		UE_LOG(LogPackageFile, Warning, TEXT("%s"), *Message);
		return false;
	}
}

// The package keeps failing to save until this is called again with bFail false. SavePackage looks
// at the set after the gate and the permission delegate, before it collects any object.
void UPackage::SetSaveFailureForTesting(FName PackageName, bool bFail)
{
	if (bFail)
	{
		GetInjectedSaveFailures().Add(PackageName);
	}
	else
	{
		GetInjectedSaveFailures().Remove(PackageName);
	}
}

bool UPackage::SavePackage(UPackage* InOuter, UObject* Base, EObjectFlags TopLevelFlags, const TCHAR* Filename, FOutputDevice* Error, void* Conform,
	bool bForceByteSwapping, bool bWarnOfLongFilename, uint32 SaveFlags)
{
	(void)Conform;
	(void)bForceByteSwapping;
	FSavePackageArgs Args;
	Args.TopLevelFlags = TopLevelFlags;
	Args.Error = Error;
	Args.bWarnOfLongFilename = bWarnOfLongFilename;
	Args.SaveFlags = SaveFlags;
	return SavePackage(InOuter, Base, Filename, Args);
}

// Builds the whole file in memory and writes it in one go, so a refusal before that point leaves
// an existing file as it was. The objects are walked twice: first for the dependencies, whose
// lines stand ahead of the blocks, then for the text itself. The package's flags and path change
// only once the write has succeeded.
bool UPackage::SavePackage(UPackage* InOuter, UObject* Base, const TCHAR* Filename, const FSavePackageArgs& Args)
{
	(void)Base;
	checkf(InOuter && Filename, TEXT("SavePackage may only be called with a package and a file name"));
	const FString PackageName = InOuter->GetName();
	// The gate and the save permission come first: a refused save writes nothing, raises no
	// event and leaves the package as dirty as it was.
	FString GateError;
	if (!FObjectHookSlots::IsPackageSaveAllowed(InOuter, false, GateError))
	{
		return Refuse(Args, GateError.IsEmpty() ? FString::Printf(TEXT("Saving %s was refused"), *PackageName) : GateError);
	}
	if (FCoreUObjectDelegates::IsPackageOKToSaveDelegate.IsBound() &&
		!FCoreUObjectDelegates::IsPackageOKToSaveDelegate.Execute(InOuter, FString(Filename), Args.Error))
	{
		return Refuse(Args, FString::Printf(TEXT("Saving %s was not permitted"), *PackageName));
	}
	if (GetInjectedSaveFailures().Contains(InOuter->GetFName()))
	{
		return Refuse(Args, FString::Printf(TEXT("Saving %s failed"), *PackageName));
	}
	// The package's objects: those inside it that are not saved in a package of their own, and the
	// external objects saved in it with what they hold.
	TArray<UObject*> Objects;
	GetObjectsWithPackage(InOuter, Objects, true, RF_Transient, EInternalObjectFlags::Garbage);
	// An external object is the asset of its package whatever its flags.
	if (Args.TopLevelFlags != RF_NoFlags && !Objects.ContainsByPredicate([&Args, InOuter](UObject* Object)
			{ return Object->GetExternalPackage() == InOuter || (Object->GetOuter() == InOuter && Object->HasAnyFlags(Args.TopLevelFlags)); }))
	{
		// RF_NoFlags skips this check, so a package without any objects can still be written that
		// way.
		return Refuse(Args, FString::Printf(TEXT("%s has no object with the top-level flags to save"), *PackageName));
	}

	// Packages referred to: game unless only editor data refers to them. Soft references (soft,
	// lazy and weak) are recorded apart: the package does not need them loaded first.
	TMap<FName, bool> Dependencies;
	TMap<FName, bool> SoftDependencies;
	for (UObject* Object : Objects)
	{
		// An external object's outer lives in another package, which loads first.
		if (Object->GetExternalPackage() == InOuter && Object->GetOuter()->GetOutermost() != InOuter)
		{
			// Add replaces an earlier editor-only entry, and the merging below cannot turn this
			// false back to true.
			Dependencies.Add(Object->GetOuter()->GetOutermost()->GetFName(), false);
		}
		// Only what is written refers to another package: transient members are not saved.
		FReferenceRecorder Recorder;
		Recorder.CurrentReferencer = Object;
		TArray<FSoftObjectPath> SoftFound;
		// Declared after SoftFound and so destroyed before it; keep the two in this order.
		const UE::CoreUObject::SoftReferences::FCollectScope SoftScope(SoftFound);
		for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
		{
			// Must stay the same test as in the writing loop below, or the dependencies would no
			// longer match the values written.
			if (It->HasAnyPropertyFlags(EPropertyFlags(CPF_Transient | CPF_SkipSerialization)))
			{
				continue;
			}
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				void* Value = It->ContainerPtrToValuePtr<void>(Object, Index);
				if (It->ContainsObjectReference())
				{
					It->AddReferencedObjects(Value, Recorder);
				}
				UE::CoreUObject::SoftReferences::Collect(*It, Value, SoftFound);
			}
		}
		for (const FSoftObjectPath& Path : SoftFound)
		{
			const FString Other = Path.GetLongPackageName();
			if (Other.IsEmpty() || Other == PackageName || Other == GetTransientPackage()->GetName())
			{
				continue;
			}
			// Starts as true, the neutral value for the AND: an editor-only object leaves it true,
			// a game object after it makes it false, and nothing later restores it.
			bool& EditorOnly = SoftDependencies.FindOrAdd(FName(*Other), true);
			EditorOnly = EditorOnly && Object->IsEditorOnly();
		}
		if (UE::CoreUObject::PackageStructs::IsSavedStruct(Object))
		{
			// This pass wants only the objects that the struct lines refer to. The text is thrown
			// away here and produced again when the object's block is written.
			FString Ignored;
			UE::CoreUObject::PackageStructs::WriteStructLines(static_cast<UStruct*>(Object), Ignored, Recorder.Found);
		}
		// The script package of a native class is needed as any other: the game must have its module.
		if (Object->GetClass()->GetOutermost()->GetName().StartsWith(TEXT("/Script/")))
		{
			Recorder.Found.Add(Object->GetClass());
		}
		for (UObject* Referenced : Recorder.Found)
		{
			UPackage* Other = Referenced->GetOutermost();
			if (Other == InOuter || Other == GetTransientPackage())
			{
				continue;
			}
			const bool bEditorOnly = Object->IsEditorOnly();
			bool* Existing = Dependencies.Find(Other->GetFName());
			if (Existing)
			{
				*Existing = *Existing && bEditorOnly;
			}
			else
			{
				Dependencies.Add(Other->GetFName(), bEditorOnly);
			}
		}
	}
	TArray<FName> DependencyNames;
	Dependencies.GetKeys(DependencyNames);
	// Sorted by text, so the order of the lines does not depend on the order in which the
	// references were met.
	DependencyNames.Sort([](const FName& A, const FName& B) { return A.ToString().Compare(B.ToString(), ESearchCase::CaseSensitive) < 0; });

	FString Body = TEXT("TextPackage 1\nPackage ");
	AppendQuoted(Body, PackageName);
	Body += TEXT("\n");
	for (const FName& Name : DependencyNames)
	{
		Body += TEXT("Dependency ");
		AppendQuoted(Body, Name.ToString());
		Body += Dependencies.FindRef(Name) ? TEXT(" EditorOnly\n") : TEXT(" Game\n");
	}
	TArray<FName> SoftNames;
	SoftDependencies.GetKeys(SoftNames);
	SoftNames.Sort([](const FName& A, const FName& B) { return A.ToString().Compare(B.ToString(), ESearchCase::CaseSensitive) < 0; });
	for (const FName& Name : SoftNames)
	{
		// A package referred to both ways is a dependency that loads first; an editor-only one
		// does not hide a soft reference of game data.
		const bool* Hard = Dependencies.Find(Name);
		// A hard game reference skips the line, and so does a pair that is editor-only on both
		// sides. With a hard editor-only and a soft game reference, *Hard is true and FindRef
		// gives false, so the line is written.
		if (Hard && (!*Hard || SoftDependencies.FindRef(Name)))
		{
			continue;
		}
		Body += TEXT("SoftDependency ");
		AppendQuoted(Body, Name.ToString());
		Body += SoftDependencies.FindRef(Name) ? TEXT(" EditorOnly\n") : TEXT(" Game\n");
	}
	for (UObject* Object : Objects)
	{
		// An external object is not inside InOuter, so its path starts with "/"; the loader
		// recognizes it by that.
		Body += TEXT("Object ");
		// An object whose outer is saved elsewhere is written with its full path.
		AppendQuoted(Body, Object->IsIn(InOuter) ? Object->GetPathName(InOuter) : Object->GetPathName());
		Body += TEXT(" ");
		AppendQuoted(Body, Object->GetClass()->GetPathName());
		Body += FString::Printf(TEXT(" %08X\n"), static_cast<uint32>(Object->GetFlags() & SavedObjectFlags));
		const UObject* Defaults = Object->GetClass()->GetDefaultObject();
		for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
		{
			if (It->HasAnyPropertyFlags(EPropertyFlags(CPF_Transient | CPF_SkipSerialization)))
			{
				continue;
			}
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				FString Value;
				// The export yields text only where the value differs from the class default, so
				// an object saved with a default value picks up a later change of that default.
				if (It->ExportText_InContainer(Index, Value, Object, Defaults, Object, PPF_SerializedAsImportText))
				{
					Body += TEXT("\t") + It->GetName();
					if (It->ArrayDim > 1)
					{
						// Only fixed-size arrays carry an index; the loader takes a bare name as
						// element 0.
						Body += FString::Printf(TEXT("[%d]"), Index);
					}
					Body += TEXT("=") + Value + TEXT("\n");
				}
			}
		}
		if (const FObjectSourceData::FSerializer Serializer = FObjectSourceData::Find(*Object))
		{
			TArray<uint8> SourceData;
			// Persistent, like the reader that hands the bytes back on load, so the serializer
			// meets the same kind of archive both ways.
			FMemoryWriter Writer(SourceData, true);
			Serializer(*Object, Writer);
			if (Writer.IsError())
			{
				return Refuse(Args, FString::Printf(TEXT("Saving %s failed: the source data of %s cannot be written"), *PackageName, *Object->GetPathName()));
			}
			// No bytes, no line: on load the serializer is then not called for this object.
			if (SourceData.Num() > 0)
			{
				Body += TEXT("Data ") + BytesToHex(SourceData.GetData(), SourceData.Num()) + TEXT("\n");
			}
		}
		if (UE::CoreUObject::PackageStructs::IsSavedStruct(Object))
		{
			TArray<UObject*> Referenced;
			UE::CoreUObject::PackageStructs::WriteStructLines(static_cast<UStruct*>(Object), Body, Referenced);
		}
		// Scans read an asset's tags from here without loading it.
		if (Object->IsAsset())
		{
			TArray<UObject::FAssetRegistryTag> Tags;
			Object->GetAssetRegistryTags(Tags);
			for (const UObject::FAssetRegistryTag& Tag : Tags)
			{
				Body += TEXT("Tag ");
				AppendQuoted(Body, Tag.Name.ToString());
				Body += TEXT(" ");
				AppendQuoted(Body, Tag.Value);
				Body += TEXT("\n");
			}
		}
		Body += TEXT("End\n");
	}

	FTCHARToUTF8 Utf8(*Body, Body.Len());
	TArray<uint8> Bytes;
	// The header fields are written by hand in the order in which FPackageFileSummary reads them.
	// A field added or resized here has to change there too, or the reader starts the body at the
	// wrong byte.
	AppendInt(Bytes, PackageFileTag, 4);
	AppendInt(Bytes, static_cast<uint32>(LegacyFileVersion), 4);
	AppendInt(Bytes, static_cast<uint32>(LegacyUE3Version), 4);
	AppendInt(Bytes, static_cast<uint32>(CurrentUE4Version), 4);
	AppendInt(Bytes, static_cast<uint32>(CurrentUE5Version), 4);
	AppendInt(Bytes, 0, 4);
	AppendInt(Bytes, 5, 2);
	AppendInt(Bytes, 0, 2);
	AppendInt(Bytes, 3, 2);
	AppendInt(Bytes, 0, 4);
	// Counts UTF-8 bytes, not characters: each "é" in the body adds one more than Body.Len()
	// shows. The reader compares this with the bytes left in the file.
	AppendInt(Bytes, static_cast<uint32>(Utf8.Length()), 4);
	Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());

	const FString File(Filename);
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(File), true);
	if (!FFileHelper::SaveArrayToFile(Bytes, Filename))
	{
		return Refuse(Args, FString::Printf(TEXT("Saving %s failed: \"%s\" cannot be written"), *PackageName, Filename));
	}
	// The package is brought up to date before the events go out, so listeners see its new path
	// and, unless SAVE_KeepDirty was given, a cleared dirty flag.
	if (!(Args.SaveFlags & SAVE_KeepDirty))
	{
		InOuter->SetDirtyFlag(false);
	}
	// From here on LoadPackage answers with this package from memory, even if it holds no asset.
	InOuter->ClearPackageFlags(PKG_NewlyCreated);
	InOuter->SetLoadedPath(File);
	PackageSavedEvent.Broadcast(File, InOuter);
	PackageSavedWithContextEvent.Broadcast(File, InOuter, FObjectPostSaveContext(File, Args.SaveFlags));
	return true;
}

// Parses the file without loading the package. Only hard dependencies are returned; on failure the
// output array is left alone and the reason is dropped.
bool UPackage::GetSavedDependencies(const FString& Filename, TArray<TPair<FName, bool>>& OutDependencies)
{
	FSavedPackage Saved;
	FString Error;
	if (!ReadPackageFile(Filename, Saved, Error))
	{
		return false;
	}
	OutDependencies = Saved.Dependencies;
	return true;
}

// Returns a package already in memory, or else builds it from its file in fixed stages:
// dependencies, run-time types, other objects, values, source data, scripts, PostLoad. Each stage
// relies on those before it; an imported value, for instance, may name an object further down the
// file because all of them exist by then. A refused file gives null, while a single unreadable
// value only logs a warning.
UPackage* LoadPackage(UPackage* InOuter, const TCHAR* InLongPackageNameOrFilename, uint32 LoadFlags)
{
	(void)InOuter;
	static std::set<FString> Loading;
	const bool bQuiet = (LoadFlags & (LOAD_Quiet | LOAD_NoWarn)) != 0;
	// Also called for problems that do not end the load; its null result is then dropped.
	auto Fail = [bQuiet](const FString& Message) -> UPackage*
	{
		if (!bQuiet)
		{
			UE_LOG(LogPackageFile, Warning, TEXT("%s"), *Message);
		}
		return nullptr;
	};
	FString Input(InLongPackageNameOrFilename);
	FString LongName;
	FString Filename;
	// A leading slash does not prove a package name, as absolute file paths can start with one
	// too. An extension sends the input to the file name branch.
	if (Input.StartsWith(TEXT("/")) && FPaths::GetExtension(Input).IsEmpty() && FPackageName::IsValidLongPackageName(Input, true))
	{
		LongName = Input;
		if (UPackage* Existing = FindPackage(nullptr, *LongName))
		{
			// A newly created package without an asset is a mere shell, so it does not count as
			// loaded and the file is read into it.
			if (!Existing->IsNewlyCreated() || Existing->ContainsAsset())
			{
				return Existing;
			}
		}
		if (!FPackageName::DoesPackageExist(LongName, &Filename))
		{
			return Fail(FString::Printf(TEXT("Package %s has no file"), *LongName));
		}
	}
	else
	{
		Filename = Input;
		if (!FPackageName::TryConvertFilenameToLongPackageName(Filename, LongName))
		{
			return Fail(FString::Printf(TEXT("\"%s\" is not inside a mounted content folder"), *Filename));
		}
		if (LongName.Len() >= NAME_SIZE)
		{
			return Fail(FString::Printf(TEXT("\"%s\" gives a package name longer than any name"), *Filename.Left(200)));
		}
		if (UPackage* Existing = FindPackage(nullptr, *LongName))
		{
			if (!Existing->IsNewlyCreated() || Existing->ContainsAsset())
			{
				return Existing;
			}
		}
	}
	// Reached through a cycle: A loads B, and B depends on A. A's package may not have been
	// created yet, in which case this gives null, but B goes on because the dependency loop
	// ignores the result.
	if (Loading.count(LongName))
	{
		return FindPackage(nullptr, *LongName);
	}
	FSavedPackage Saved;
	FString Error;
	if (!ReadPackageFile(Filename, Saved, Error))
	{
		return Fail(Error);
	}
	Loading.insert(LongName);
	// Takes the name out again on whichever return ends the load. A name left behind would make
	// the check above answer later calls without reading the file.
	struct FLoadingScope
	{
		std::set<FString>& Set;
		FString Name;
		~FLoadingScope() { Set.erase(Name); }
	} Scope{Loading, LongName};

	for (const TPair<FName, bool>& Dependency : Saved.Dependencies)
	{
		// A script package comes from its module's code, never from a file; one that is not in
		// memory belongs to a module this process does not have (an editor module in a game).
		if (Dependency.Key.ToString().StartsWith(TEXT("/Script/")))
		{
			continue;
		}
		if (!FindPackage(nullptr, *Dependency.Key.ToString()))
		{
			// A failure here does not end the load. If a class or an outer is missing because of
			// it, CreateEntry reports that when an object needs it.
			LoadPackage(nullptr, *Dependency.Key.ToString(), LoadFlags);
		}
	}
	UPackage* Package = CreatePackage(*LongName);
	// The flag is cleared before any object is made, so code that asks for this package during the
	// load gets it from memory. The old state is kept for Abandon to restore.
	const bool bWasNewlyCreated = Package->IsNewlyCreated();
	Package->ClearPackageFlags(PKG_NewlyCreated);
	// Keyed by the path as written in the file, so an inner object finds its outer by the text
	// before the last separator.
	TMap<FString, UObject*> ByPath;
	TArray<UObject*> Created;
	// One slot per entry of the file, null until CreateEntry fills it. After both creation loops
	// no slot is null, and the later stages use them without a check.
	Created.SetNumZeroed(Saved.Objects.Num());
	// A refused file leaves nothing half made behind: what this load made moves out of the
	// package as garbage, and the package can be loaded again.
	TArray<UObject*> MadeHere;
	auto Abandon = [&](const FString& Message) -> UPackage*
	{
		for (UObject* Object : MadeHere)
		{
			// A rooted object must not be marked as garbage, so it stays where it is.
			if (!Object || Object->IsRooted())
			{
				continue;
			}
			// Moving these frees their names for the next load. Inner objects need no move of
			// their own, since they follow their outer.
			if (Object->GetOuter() == Package || Object->GetExternalPackage() == Package)
			{
				Object->SetExternalPackage(nullptr);
				Object->Rename(*MakeUniqueObjectName(GetTransientPackage(), Object->GetClass()).ToString(), GetTransientPackage());
			}
			Object->ClearFlags(RF_Standalone);
			Object->MarkAsGarbage();
		}
		if (bWasNewlyCreated)
		{
			Package->SetPackageFlags(PKG_NewlyCreated);
		}
		return Fail(Message);
	};
	// Turns one entry into a live object by resolving its class, outer and name, then reusing an
	// object already there or constructing one. Construction comes after all the checks, so a
	// refused entry makes nothing; Error then holds the reason for the caller to pass to Abandon.
	// The outer must already be in ByPath, so among entries of the same loop an outer has to stand
	// before its inners.
	auto CreateEntry = [&](int32 EntryIndex) -> bool
	{
		const FSavedObject& Entry = Saved.Objects[EntryIndex];
		UClass* Class = Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *Entry.ClassPath));
		if (!Class)
		{
			Error = FString::Printf(TEXT("%s: class %s of %s is not known"), *LongName, *Entry.ClassPath, *Entry.Path);
			return false;
		}
		// The last '.' or ':' separates outer and name: "Asset:Inner" gives "Asset" and "Inner". A
		// plain "Asset" leaves Split at -1, so the package is the outer and Mid(0) below takes the
		// whole text as the name.
		int32 Split = INDEX_NONE;
		for (int32 Index = Entry.Path.Len() - 1; Index >= 0; --Index)
		{
			if (Entry.Path[Index] == TEXT('.') || Entry.Path[Index] == TEXT(':'))
			{
				Split = Index;
				break;
			}
		}
		UObject* Outer = Split == INDEX_NONE ? static_cast<UObject*>(Package) : ByPath.FindRef(Entry.Path.Left(Split));
		// A full path names an external object of this package: its outer is an object (not a
		// package) of a content package the file depends on, loaded with the dependencies. Nothing
		// is made inside any other package.
		const bool bExternal = !Outer && Entry.Path.StartsWith(TEXT("/"));
		if (bExternal)
		{
			// Split is a real index here, because a path without a separator got the package as
			// its outer. "/Game/Map.Map:Level.Actor" looks up "/Game/Map.Map:Level".
			UObject* Found = StaticFindObject(nullptr, nullptr, *Entry.Path.Left(Split));
			const UPackage* OuterPackage = Found ? Found->GetOutermost() : nullptr;
			const bool bDeclared = OuterPackage && Found != OuterPackage && OuterPackage != Package && OuterPackage != GetTransientPackage() &&
				!OuterPackage->GetName().StartsWith(TEXT("/Script/")) &&
				Saved.Dependencies.ContainsByPredicate([OuterPackage](const TPair<FName, bool>& Dependency) { return Dependency.Key == OuterPackage->GetFName(); });
			Outer = bDeclared ? Found : nullptr;
		}
		if (!Outer)
		{
			Error = FString::Printf(TEXT("%s: the outer of %s is missing"), *LongName, *Entry.Path);
			return false;
		}
		const FString NameText = Entry.Path.Mid(Split + 1);
		if (NameText.IsEmpty() || NameText.Len() >= NAME_SIZE)
		{
			Error = FString::Printf(TEXT("%s: %s has no valid object name"), *LongName, *Entry.Path.Left(200));
			return false;
		}
		const FName Name(*NameText);
		// An object can exist already, for example a default subobject made by its outer's
		// constructor. It is reused if its class matches and refused otherwise.
		UObject* Object = StaticFindObjectFastInternal(nullptr, Outer, Name);
		// "Default__<Class>" beside its class is the class default object and nothing else is.
		const bool bDefaultFlag = (Entry.Flags & RF_ClassDefaultObject) != 0;
		// For a class Foo, "Default__Foo" with the flag can pass, while "Foo_1" with the flag or
		// "Default__Foo" without it fails. If the class already has a default object, it must be
		// the very one found above.
		if (bDefaultFlag != NameText.StartsWith(TEXT("Default__"), ESearchCase::CaseSensitive) ||
			(bDefaultFlag &&
				(NameText != TEXT("Default__") + Class->GetName() || Outer != Class->GetOuter() ||
					(Class->GetDefaultObject(false) && Class->GetDefaultObject(false) != Object))))
		{
			Error = FString::Printf(TEXT("%s: %s is not a valid class default object"), *LongName, *Entry.Path.Left(200));
			return false;
		}
		if (!Object || Object->GetClass() != Class)
		{
			if (Object)
			{
				Error = FString::Printf(TEXT("%s: %s already exists with another class"), *LongName, *Entry.Path);
				return false;
			}
			if (!Class->ClassConstructor)
			{
				Error = FString::Printf(TEXT("%s: the class %s of %s has no layout"), *LongName, *Entry.ClassPath, *Entry.Path);
				return false;
			}
			if (Class->HasAnyClassFlags(CLASS_Abstract) && !(Entry.Flags & RF_ClassDefaultObject))
			{
				Error = FString::Printf(TEXT("%s: %s is of the abstract class %s"), *LongName, *Entry.Path, *Entry.ClassPath);
				return false;
			}
			Object = StaticConstructObject(Class, Outer, Name, EObjectFlags(Entry.Flags & SavedObjectFlags));
			// Only objects constructed here are listed, so Abandon leaves reused ones alone.
			MadeHere.Add(Object);
		}
		// Needed for reused objects, which did not go through the construction above. SetFlags
		// adds bits and clears none.
		Object->SetFlags(EObjectFlags((Entry.Flags & SavedObjectFlags) | RF_WasLoaded));
		if (bExternal)
		{
			Object->SetExternalPackage(Package);
		}
		// Registered at once, so that a later GetDefaultObject returns this object instead of
		// making another.
		if (Object->HasAnyFlags(RF_ClassDefaultObject) && !Class->GetDefaultObject(false))
		{
			Class->ClassDefaultObject = Object;
		}
		ByPath.Add(Entry.Path, Object);
		Created[EntryIndex] = Object;
		return true;
	};

	// Types made at run time get their layout before anything is made of them; a super from this
	// package first.
	TMap<UStruct*, int32> PendingLayouts;
	// Lays out a type after its super, by recursion. If B derives from A and both are pending, a
	// call for B applies A and then B; a later call for A finds nothing pending and returns true.
	TFunction<bool(UStruct*)> EnsureLayout = [&](UStruct* Struct) -> bool
	{
		const int32* Found = PendingLayouts.Find(Struct);
		if (!Found)
		{
			return true;
		}
		// Copied out because Remove invalidates Found. Removing the entry before the recursion
		// also ends a circular chain of supers, which would otherwise recurse without end.
		const int32 EntryIndex = *Found;
		PendingLayouts.Remove(Struct);
		for (const FString& Line : Saved.Objects[EntryIndex].StructLines)
		{
			FString SuperPath;
			// 7 is the length of "@Super " with its space, so the read starts at the quoted path.
			if (Line.StartsWith(TEXT("@Super ")) && ReadQuoted(SkipWhitespace(*Line + 7), SuperPath) && !SuperPath.IsEmpty())
			{
				UStruct* Super = Cast<UStruct>(StaticFindObject(UStruct::StaticClass(), nullptr, *SuperPath));
				if (Super && Super != Struct && !EnsureLayout(Super))
				{
					return false;
				}
			}
		}
		return UE::CoreUObject::PackageStructs::ApplyLayout(Struct, Saved.Objects[EntryIndex].StructLines, Error);
	};
	// An unknown class counts as no type here; CreateEntry reports it in the second loop.
	auto IsTypeEntry = [](const FSavedObject& Entry)
	{
		UClass* Class = Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *Entry.ClassPath));
		return Class && Class->IsChildOf(UStruct::StaticClass());
	};
	// Creates the types only. Their layouts wait until this loop is done, since a type's super may
	// stand further down in the file.
	for (int32 Index = 0; Index < Saved.Objects.Num(); ++Index)
	{
		if (!IsTypeEntry(Saved.Objects[Index]))
		{
			continue;
		}
		if (!CreateEntry(Index))
		{
			return Abandon(Error);
		}
		if (!Saved.Objects[Index].StructLines.IsEmpty())
		{
			PendingLayouts.Add(static_cast<UStruct*>(Created[Index]), Index);
		}
	}
	for (int32 Index = 0; Index < Saved.Objects.Num(); ++Index)
	{
		if (Created[Index])
		{
			continue;
		}
		// The class needs its layout before its first instance is made. One that comes from
		// another package is not pending, so EnsureLayout returns true at once.
		UStruct* Class = Cast<UStruct>(StaticFindObject(UClass::StaticClass(), nullptr, *Saved.Objects[Index].ClassPath));
		if ((Class && !EnsureLayout(Class)) || !CreateEntry(Index))
		{
			return Abandon(Error);
		}
	}
	// Covers types that had no instance or derived type to trigger their layout. The keys are
	// fetched again on each turn because one call may remove several entries; it removes at least
	// the one passed in, so the loop ends.
	while (PendingLayouts.Num() > 0)
	{
		TArray<UStruct*> Pending;
		PendingLayouts.GetKeys(Pending);
		if (!EnsureLayout(Pending[0]))
		{
			return Abandon(Error);
		}
	}
	for (int32 Index = 0; Index < Created.Num(); ++Index)
	{
		UObject* Object = Created[Index];
		for (const TPair<FString, FString>& Value : Saved.Objects[Index].Values)
		{
			FString Name = Value.Key;
			int32 ArrayIndex = 0;
			int32 Bracket = INDEX_NONE;
			if (Name.FindChar(TEXT('['), Bracket))
			{
				// Atoi stops at the closing bracket: "Slots[2]" gives 2, and the name is then cut
				// to "Slots".
				ArrayIndex = FCString::Atoi(*Name.Mid(Bracket + 1));
				Name.LeftInline(Bracket);
			}
			// FNAME_Find looks the name up without adding it to the name table, so unknown text
			// from a file does not grow the table.
			FProperty* Property = Name.Len() < NAME_SIZE ? Object->GetClass()->FindPropertyByName(FName(*Name, FNAME_Find)) : nullptr;
			// A property the class does not have, or an index past its array, such as [3] with
			// three elements, is passed over without a warning.
			if (!Property || ArrayIndex < 0 || ArrayIndex >= Property->ArrayDim)
			{
				continue;
			}
			if (!Property->ImportText_Direct(*Value.Value, Property->ContainerPtrToValuePtr<void>(Object, ArrayIndex), Object, PPF_None))
			{
				Fail(FString::Printf(TEXT("%s: %s.%s could not be read back"), *LongName, *Saved.Objects[Index].Path, *Name));
			}
		}
	}
	for (int32 Index = 0; Index < Created.Num(); ++Index)
	{
		const TArray<uint8>& SourceData = Saved.Objects[Index].SourceData;
		// Runs after the value loop, so a serializer finds the properties already imported. Data
		// whose class has no registered serializer is passed over, not refused.
		const FObjectSourceData::FSerializer Serializer = SourceData.IsEmpty() ? nullptr : FObjectSourceData::Find(*Created[Index]);
		if (!Serializer)
		{
			continue;
		}
		FMemoryReader Reader(SourceData, true);
		Serializer(*Created[Index], Reader);
		// Bytes left over are as bad as a read error: the serializer took the data for something
		// shorter than what was written.
		if (Reader.IsError() || !Reader.AtEnd())
		{
			return Abandon(FString::Printf(TEXT("%s: the source data of %s is malformed"), *LongName, *Saved.Objects[Index].Path));
		}
	}
	// The same "@" lines serve a second time: their layout part was applied before instances were
	// made, their script part now that all objects of the file exist.
	for (int32 Index = 0; Index < Created.Num(); ++Index)
	{
		if (!Saved.Objects[Index].StructLines.IsEmpty() && Created[Index]->IsA(UStruct::StaticClass()) &&
			!UE::CoreUObject::PackageStructs::ApplyScript(static_cast<UStruct*>(Created[Index]), Saved.Objects[Index].StructLines, Error))
		{
			return Abandon(Error);
		}
	}
	// Nothing below refuses the file, so PostLoad does not run on an object that Abandon would
	// discard.
	for (UObject* Object : Created)
	{
		Object->PostLoad();
		Object->SetFlags(RF_LoadCompleted);
	}
	Package->SetLoadedPath(Filename);
	Package->SetDirtyFlag(false);
	// A loop of its own, so that a listener finds PostLoad done for the whole package and not just
	// for the objects before this one.
	for (UObject* Object : Created)
	{
		if (Object->IsAsset())
		{
			FCoreUObjectDelegates::OnAssetLoaded.Broadcast(Object);
		}
	}
	return Package;
}

// Searches memory first, and loads the package only if the object is not there. The search ignores
// Class, which is checked at the end, so an object of another type gives null without a load. With
// InOuter only memory is searched.
UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags)
{
	(void)Filename;
	if (InOuter)
	{
		return StaticFindObject(Class, InOuter, Name);
	}
	// Export text is accepted as well: "Texture2D'/Game/A.B'" becomes "/Game/A.B", whose package
	// is "/Game/A".
	const FString Path = FPackageName::ExportTextPathToObjectPath(FString(Name));
	UObject* Found = StaticFindObject(nullptr, nullptr, *Path);
	if (!Found)
	{
		const FString PackageName = FPackageName::ObjectPathToPackageName(Path);
		if (FPackageName::IsValidLongPackageName(PackageName) && LoadPackage(nullptr, *PackageName, LoadFlags))
		{
			Found = StaticFindObject(nullptr, nullptr, *Path);
		}
	}
	return Found && (!Class || Found->IsA(Class)) ? Found : nullptr;
}

// The object found must itself be a UClass, so the path of an ordinary asset gives null. A null
// BaseClass accepts any class.
UClass* StaticLoadClass(UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags)
{
	UClass* Class = Cast<UClass>(StaticLoadObject(UClass::StaticClass(), InOuter, Name, Filename, LoadFlags));
	return Class && (!BaseClass || Class->IsChildOf(BaseClass)) ? Class : nullptr;
}

namespace UE::CoreUObject::PackageFile
{
	bool ReadPackageFileContents(const FString& Filename, FString& OutPackageName, TArray<FPackageFileObject>& OutObjects,
		TArray<TPair<FName, bool>>& OutDependencies, FString& OutError)
	{
		TArray<TPair<FName, bool>> SoftDependencies;
		return ReadPackageFileContents(Filename, OutPackageName, OutObjects, OutDependencies, SoftDependencies, OutError);
	}

	// Creates no objects, so a scan can read paths, classes, flags and tags cheaply. Objects are
	// appended to OutObjects, while both dependency arrays are replaced; on failure only OutError
	// is written.
	bool ReadPackageFileContents(const FString& Filename, FString& OutPackageName, TArray<FPackageFileObject>& OutObjects,
		TArray<TPair<FName, bool>>& OutDependencies, TArray<TPair<FName, bool>>& OutSoftDependencies, FString& OutError)
	{
		FSavedPackage Saved;
		if (!ReadPackageFile(Filename, Saved, OutError))
		{
			return false;
		}
		OutPackageName = Saved.Name;
		for (const FSavedObject& Object : Saved.Objects)
		{
			OutObjects.Add(FPackageFileObject{Object.Path, Object.ClassPath, Object.Flags, Object.Tags});
		}
		OutDependencies = Saved.Dependencies;
		OutSoftDependencies = Saved.SoftDependencies;
		return true;
	}
}
