#include "UObject/Object.h"

#include "Logging/LogMacros.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/OutputDevice.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

// Config properties of objects.
//
// A class with a config name keeps its Config properties in the section "/Script/<Module>.<Class>"
// (the class's path name) of that configuration; a GlobalConfig property uses the section of the
// class that declares it. Value forms:
//   - strings and names are written as they are, without quotes (the ini layer quotes what would
//     not read back);
//   - every other kind uses its export text ("True", "42", "/Game/A.A", "(Field=...,...)");
//   - an array is one "Key=Value" line per element; the reader takes "+Key=" lines too. A key
//     with no values leaves the array as the constructor made it, so an emptied array is written
//     as no lines and reads back empty only when its default is empty.
// TryUpdateDefaultConfigFile writes the project's "Default<Config>.ini" and then puts the same
// values into the cached configuration, which stands for the engine's merged view of the default
// and saved files: readers of the configuration see the update at once without a restart.

DEFINE_LOG_CATEGORY_STATIC(LogConfig, Log, All);

namespace
{
	class FImportErrors final : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* Message, ELogVerbosity::Type, const FName&) override
		{
			if (!Text.IsEmpty())
			{
				Text += TEXT("; ");
			}
			Text += Message;
		}
		FString Text;
	};

	FString ConfigFilenameOf(const UClass* Class)
	{
		const FName Name = Class->ClassConfigName;
		if (Name.IsNone())
		{
			return FString();
		}
		const FString Text = Name.ToString();
		struct FKnown
		{
			const TCHAR* Name;
			const FString* File;
		};
		const FKnown Known[] = {
			{TEXT("Engine"), &GEngineIni},
			{TEXT("Game"), &GGameIni},
			{TEXT("Editor"), &GEditorIni},
			{TEXT("Input"), &GInputIni},
			{TEXT("EditorPerProjectUserSettings"), &GEditorPerProjectIni},
			{TEXT("EditorSettings"), &GEditorSettingsIni},
			{TEXT("GameUserSettings"), &GGameUserSettingsIni},
		};
		for (const FKnown& Entry : Known)
		{
			if (Text.Equals(Entry.Name, ESearchCase::IgnoreCase))
			{
				return *Entry.File;
			}
		}
		// Other configurations sit beside the game's.
		return FPaths::GetPath(GGameIni) / (Text + TEXT(".ini"));
	}

	FString SectionFor(const UClass* ConfigClass, const FProperty* Property)
	{
		if (Property->HasAnyPropertyFlags(CPF_GlobalConfig))
		{
			if (const UClass* Owner = Property->GetOwnerClass())
			{
				return Owner->GetPathName();
			}
		}
		return ConfigClass->GetPathName();
	}

	FString ExportValue(const FProperty* Property, const void* Value)
	{
		if (CastField<FStrProperty>(Property))
		{
			return *static_cast<const FString*>(Value);
		}
		if (CastField<FNameProperty>(Property))
		{
			return static_cast<const FName*>(Value)->ToString();
		}
		FString Text;
		Property->ExportTextItem(Text, Value, nullptr, nullptr, PPF_None);
		return Text;
	}

	bool ImportValue(const FProperty* Property, const FString& Text, void* Value, UObject* Owner, FString& OutError)
	{
		if (CastField<FStrProperty>(Property))
		{
			*static_cast<FString*>(Value) = Text;
			return true;
		}
		if (CastField<FNameProperty>(Property))
		{
			*static_cast<FName*>(Value) = FName(*Text);
			return true;
		}
		FImportErrors Errors;
		const TCHAR* End = Property->ImportText_Direct(*Text, Value, Owner, PPF_None, &Errors);
		if (!End)
		{
			OutError = Errors.Text.IsEmpty() ? FString(TEXT("the value cannot be read")) : Errors.Text;
			return false;
		}
		return true;
	}

	// Every Config property of the class and its supers, with the value texts of this object.
	struct FConfigValue
	{
		FString Section;
		FString Key;
		bool bArray = false;
		TArray<FString> Values;
	};

	TArray<FConfigValue> CollectValues(const UObject* Object, const UClass* ConfigClass)
	{
		TArray<FConfigValue> Out;
		for (TFieldIterator<FProperty> It(ConfigClass); It; ++It)
		{
			const FProperty* Property = *It;
			if (!Property->HasAnyPropertyFlags(CPF_Config))
			{
				continue;
			}
			FConfigValue& Entry = Out.AddDefaulted_GetRef();
			Entry.Section = SectionFor(ConfigClass, Property);
			Entry.Key = Property->GetName();
			const void* Value = Property->ContainerPtrToValuePtr<void>(Object);
			if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
			{
				Entry.bArray = true;
				FScriptArrayHelper Helper(Array, Value);
				for (int32 Index = 0; Index < Helper.Num(); ++Index)
				{
					Entry.Values.Add(ExportValue(Array->Inner, Helper.GetRawPtr(Index)));
				}
				continue;
			}
			Entry.Values.Add(ExportValue(Property, Value));
		}
		return Out;
	}

	void WriteValues(FConfigFile& File, const TArray<FConfigValue>& Values)
	{
		for (const FConfigValue& Entry : Values)
		{
			if (Entry.bArray)
			{
				File.SetArray(*Entry.Section, *Entry.Key, Entry.Values);
			}
			else
			{
				File.SetString(*Entry.Section, *Entry.Key, *Entry.Values[0]);
			}
		}
	}
}

void UObject::LoadConfig(UClass* ConfigClass, const TCHAR* Filename)
{
	if (!ConfigClass)
	{
		ConfigClass = GetClass();
	}
	checkf(IsA(ConfigClass), TEXT("LoadConfig may only be called with the object's class or one of its supers"));
	const FString File = Filename ? FString(Filename) : ConfigFilenameOf(ConfigClass);
	if (File.IsEmpty() || !GConfig)
	{
		return;
	}
	const FConfigFile* Config = GConfig->Find(File);
	if (!Config)
	{
		return;
	}
	for (TFieldIterator<FProperty> It(ConfigClass); It; ++It)
	{
		FProperty* Property = *It;
		if (!Property->HasAnyPropertyFlags(CPF_Config))
		{
			continue;
		}
		const FConfigSection* Section = Config->FindSection(SectionFor(ConfigClass, Property));
		if (!Section)
		{
			continue;
		}
		const FString Key = Property->GetName();
		void* Value = Property->ContainerPtrToValuePtr<void>(this);
		FString Error;
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			TArray<FString> Lines;
			Section->MultiFind(Key, Lines);
			if (Lines.Num() == 0)
			{
				continue;
			}
			FScriptArrayHelper Helper(Array, Value);
			Helper.EmptyValues(Lines.Num());
			for (const FString& Line : Lines)
			{
				const int32 Index = Helper.AddValue();
				if (!ImportValue(Array->Inner, Line, Helper.GetRawPtr(Index), this, Error))
				{
					// An element that does not read is left out rather than kept as a default.
					Helper.RemoveValues(Index);
					UE_LOG(LogConfig, Warning, TEXT("%s: %s=%s in %s: %s"), *GetPathName(), *Key, *Line, *File, *Error);
				}
			}
			continue;
		}
		const FString* Line = Section->Find(Key);
		if (!Line)
		{
			continue;
		}
		if (!ImportValue(Property, *Line, Value, this, Error))
		{
			UE_LOG(LogConfig, Warning, TEXT("%s: %s=%s in %s: %s"), *GetPathName(), *Key, **Line, *File, *Error);
		}
	}
}

void UObject::SaveConfig(const FString& Filename)
{
	const UClass* Class = GetClass();
	const FString File = Filename.IsEmpty() ? ConfigFilenameOf(Class) : Filename;
	if (File.IsEmpty() || !GConfig)
	{
		return;
	}
	FConfigFile* Config = GConfig->Find(File);
	if (!Config)
	{
		return;
	}
	WriteValues(*Config, CollectValues(this, Class));
	GConfig->Flush(false, File);
}

FString UObject::GetDefaultConfigFilename() const
{
	const FName Name = GetClass()->ClassConfigName;
	if (Name.IsNone())
	{
		return FString();
	}
	return FPaths::ProjectConfigDir() + TEXT("Default") + Name.ToString() + TEXT(".ini");
}

bool UObject::TryUpdateDefaultConfigFile(const FString& SpecificFileLocation, bool bWarnIfFail)
{
	const UClass* Class = GetClass();
	const FString File = SpecificFileLocation.IsEmpty() ? GetDefaultConfigFilename() : SpecificFileLocation;
	if (File.IsEmpty())
	{
		if (bWarnIfFail)
		{
			UE_LOG(LogConfig, Warning, TEXT("%s has no configuration to write"), *Class->GetName());
		}
		return false;
	}
	const TArray<FConfigValue> Values = CollectValues(this, Class);

	// The default file is read, changed and written on its own, so that its other sections and
	// lines stay as they are and a failure to write can be told.
	FConfigFile Defaults;
	if (FPaths::FileExists(File) && !Defaults.Read(File))
	{
		if (bWarnIfFail)
		{
			UE_LOG(LogConfig, Warning, TEXT("Cannot read %s to update it"), *File);
		}
		return false;
	}
	WriteValues(Defaults, Values);
	if (Defaults.Dirty && !Defaults.Write(File))
	{
		if (bWarnIfFail)
		{
			UE_LOG(LogConfig, Warning, TEXT("Cannot write %s"), *File);
		}
		return false;
	}
	if (GConfig)
	{
		if (GConfig->IsFileLoaded(File))
		{
			GConfig->LoadFile(File);
		}
		const FString ClassFile = ConfigFilenameOf(Class);
		if (!ClassFile.IsEmpty() && ClassFile != File)
		{
			if (FConfigFile* Merged = GConfig->Find(ClassFile))
			{
				WriteValues(*Merged, Values);
			}
		}
	}
	return true;
}
