/*
 * Finds the plugins of the engine and the project, reads their JSON descriptors and decides which
 * are enabled. A refresh scans the engine's folder, then the project's, and finally applies the
 * project file's switches; each step may override the one before. The results sit in one list
 * guarded by a mutex, and callers receive shared references to its entries. The first call of
 * IPluginManager::Get makes the manager and runs the first refresh.
 */
#include "Interfaces/IPluginManager.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Logging/CoreLogCategories.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

IMPLEMENT_MODULE(FDefaultModuleImpl, Projects)

namespace
{
	std::string ToUtf8(const FString& Text)
	{
		// The length is passed along, so the copy does not depend on a terminating zero.
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		return std::string(Utf8.Get(), static_cast<size_t>(Utf8.Length()));
	}

	FString FromUtf8(const std::string& Bytes)
	{
		// Skips a UTF-8 byte order mark, which would otherwise stand before the first brace and
		// reach the JSON reader. A 10-byte file that starts with one decodes its last 7 bytes.
		size_t Start = Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
		const FUTF8ToTCHAR Decoded(Bytes.data() + Start, static_cast<int32>(Bytes.size() - Start));
		return FString(Decoded.Length(), Decoded.Get());
	}

	bool LoadText(const FString& FileName, FString& OutText)
	{
		std::ifstream Stream(ToUtf8(FileName), std::ios::binary);
		if (!Stream)
		{
			return false;
		}
		OutText = FromUtf8(std::string((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>()));
		return true;
	}

	// Gives null for malformed text, so callers need a single IsValid check before they use the
	// object.
	TSharedPtr<FJsonObject> ParseObject(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object))
		{
			return nullptr;
		}
		return Object;
	}

	void SetReason(FText* OutFailReason, const FString& Reason)
	{
		if (OutFailReason)
		{
			*OutFailReason = FText::FromString(Reason);
		}
	}
}

bool FPluginDescriptor::Load(const FString& FileName, FText* OutFailReason)
{
	FString Text;
	if (!LoadText(FileName, Text))
	{
		SetReason(OutFailReason, FString::Printf(TEXT("Failed to open descriptor file '%s'"), *FileName));
		return false;
	}
	return Read(Text, OutFailReason);
}

// The text and its version are checked before the object is reset, so a failed read leaves the
// descriptor as it was. After the reset, fields missing from the JSON hold their defaults and
// nothing from an earlier read remains.
bool FPluginDescriptor::Read(const FString& Text, FText* OutFailReason)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Text);
	if (!Object.IsValid())
	{
		SetReason(OutFailReason, TEXT("The descriptor is not a JSON object"));
		return false;
	}
	int32 ReadFileVersion = 0;
	// The second key is tried only if the first is missing or not a number. Files with neither are
	// refused.
	if (!Object->TryGetNumberField(TEXT("FileVersion"), ReadFileVersion) && !Object->TryGetNumberField(TEXT("PluginFileVersion"), ReadFileVersion))
	{
		SetReason(OutFailReason, TEXT("The descriptor has no file version"));
		return false;
	}
	if (ReadFileVersion < 1 || ReadFileVersion > 3)
	{
		SetReason(OutFailReason, FString::Printf(TEXT("The descriptor has the unsupported file version %d"), ReadFileVersion));
		return false;
	}
	*this = FPluginDescriptor();
	FileVersion = ReadFileVersion;
	// The results of these reads are ignored on purpose of the format: each field is optional, and
	// a missing one keeps its default.
	Object->TryGetNumberField(TEXT("Version"), Version);
	Object->TryGetStringField(TEXT("VersionName"), VersionName);
	Object->TryGetStringField(TEXT("FriendlyName"), FriendlyName);
	Object->TryGetStringField(TEXT("Description"), Description);
	Object->TryGetStringField(TEXT("Category"), Category);
	Object->TryGetStringField(TEXT("CreatedBy"), CreatedBy);
	Object->TryGetStringField(TEXT("CreatedByURL"), CreatedByURL);
	Object->TryGetStringField(TEXT("DocsURL"), DocsURL);
	Object->TryGetStringField(TEXT("MarketplaceURL"), MarketplaceURL);
	Object->TryGetStringField(TEXT("SupportURL"), SupportURL);
	Object->TryGetStringField(TEXT("EngineVersion"), EngineVersion);
	Object->TryGetBoolField(TEXT("CanContainContent"), bCanContainContent);
	Object->TryGetBoolField(TEXT("IsBetaVersion"), bIsBetaVersion);
	Object->TryGetBoolField(TEXT("IsExperimentalVersion"), bIsExperimentalVersion);
	Object->TryGetBoolField(TEXT("Installed"), bInstalled);
	Object->TryGetBoolField(TEXT("IsHidden"), bIsHidden);
	bool bEnabledByDefault = false;
	// A descriptor that says nothing must stay distinguishable from one that says false, because
	// FPluginManager::Add then decides by where the plugin was found.
	if (Object->TryGetBoolField(TEXT("EnabledByDefault"), bEnabledByDefault))
	{
		EnabledByDefault = bEnabledByDefault ? EPluginEnabledByDefault::Enabled : EPluginEnabledByDefault::Disabled;
	}
	const TArray<TSharedPtr<FJsonValue>>* ModuleValues = nullptr;
	if (Object->TryGetArrayField(TEXT("Modules"), ModuleValues))
	{
		for (const TSharedPtr<FJsonValue>& Value : *ModuleValues)
		{
			const TSharedPtr<FJsonObject>* ModuleObject = nullptr;
			// Array elements that are not objects are passed over; they do not fail the whole
			// descriptor.
			if (Value.IsValid() && Value->TryGetObject(ModuleObject))
			{
				FPluginModuleDescriptor Module;
				(*ModuleObject)->TryGetStringField(TEXT("Name"), Module.Name);
				(*ModuleObject)->TryGetStringField(TEXT("Type"), Module.Type);
				(*ModuleObject)->TryGetStringField(TEXT("LoadingPhase"), Module.LoadingPhase);
				Modules.Add(Module);
			}
		}
	}
	return true;
}

namespace
{
	class FPlugin final : public IPlugin
	{
	public:
		FPlugin(const FString& InFileName, const FPluginDescriptor& InDescriptor, EPluginLoadedFrom InLoadedFrom)
			: FileName(InFileName)
			, Name(FPaths::GetBaseFilename(InFileName))
			, Descriptor(InDescriptor)
			, LoadedFrom(InLoadedFrom)
		{
			FPaths::NormalizeFilename(FileName);
		}

		const FString& GetName() const override { return Name; }
		// The reference points into this object, so it holds only while the caller keeps the
		// plugin alive.
		const FString& GetFriendlyName() const override { return Descriptor.FriendlyName.IsEmpty() ? Name : Descriptor.FriendlyName; }
		const FString& GetDescriptorFileName() const override { return FileName; }
		FString GetBaseDir() const override { return FPaths::GetPath(FileName); }
		FString GetContentDir() const override { return GetBaseDir() / TEXT("Content"); }
		FString GetMountedAssetPath() const override { return FString::Printf(TEXT("/%s/"), *Name); }
		EPluginType GetType() const override { return LoadedFrom == EPluginLoadedFrom::Engine ? EPluginType::Engine : EPluginType::Project; }
		EPluginLoadedFrom GetLoadedFrom() const override { return LoadedFrom; }
		bool IsEnabled() const override { return bEnabled; }
		bool CanContainContent() const override { return Descriptor.bCanContainContent; }
		bool IsHidden() const override { return Descriptor.bIsHidden; }
		const FPluginDescriptor& GetDescriptor() const override { return Descriptor; }

		FString FileName;
		FString Name;
		FPluginDescriptor Descriptor;
		EPluginLoadedFrom LoadedFrom;
		bool bEnabled = false;
	};

	class FPluginManager final : public IPluginManager
	{
	public:
		// The order decides who wins. Project plugins come second and so replace engine plugins of
		// the same name, and the project file comes last because its switches need the complete
		// list. New objects are made each time; references that callers kept from before stay
		// valid but are no longer updated.
		void RefreshPluginsList() override
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			Plugins.Reset();
			Discover(FPaths::EnginePluginsDir(), EPluginLoadedFrom::Engine);
			Discover(FPaths::ProjectPluginsDir(), EPluginLoadedFrom::Project);
			ApplyProjectFile();
		}

		bool AddToPluginsList(const FString& PluginFilename, FText* OutFailReason) override
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			// Counts as a project plugin, so one whose descriptor leaves enabling open starts
			// enabled.
			return Add(PluginFilename, EPluginLoadedFrom::Project, OutFailReason);
		}

		TSharedPtr<IPlugin> FindPlugin(const FString& Name) override
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			for (const TSharedRef<FPlugin>& Plugin : Plugins)
			{
				// FString's == ignores case, so "probe" finds a plugin named Probe.
				if (Plugin->Name == Name)
				{
					return Plugin;
				}
			}
			return nullptr;
		}

		TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() override
		{
			return Collect([](const FPlugin&) { return true; });
		}

		TArray<TSharedRef<IPlugin>> GetEnabledPlugins() override
		{
			return Collect([](const FPlugin& Plugin) { return Plugin.bEnabled; });
		}

		TArray<TSharedRef<IPlugin>> GetEnabledPluginsWithContent() override
		{
			return Collect([](const FPlugin& Plugin) { return Plugin.bEnabled && Plugin.Descriptor.bCanContainContent; });
		}

	private:
		// Builds a fresh array under the lock, so a later refresh does not alter what the caller
		// is iterating. The predicate runs with the lock held and should stay short.
		template <typename PredicateType>
		TArray<TSharedRef<IPlugin>> Collect(PredicateType Predicate)
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			TArray<TSharedRef<IPlugin>> Result;
			for (const TSharedRef<FPlugin>& Plugin : Plugins)
			{
				if (Predicate(*Plugin))
				{
					Result.Add(Plugin);
				}
			}
			return Result;
		}

		void Discover(const FString& Directory, EPluginLoadedFrom LoadedFrom)
		{
			if (Directory.IsEmpty())
			{
				return;
			}
			std::error_code Error;
			const std::filesystem::path Root(ToUtf8(Directory));
			// The overload with an error code reports a missing folder as false instead of
			// throwing; having no plugins folder is a normal case.
			if (!std::filesystem::is_directory(Root, Error))
			{
				return;
			}
			TArray<FString> Found;
			FindDescriptors(Root, Found);
			// The file system lists entries in no fixed order. Sorting makes the list's order
			// repeatable, and with it the winner among equal names in one directory: of
			// A/Foo.uplugin and B/Foo.uplugin, B is added last and stays.
			Found.Sort();
			for (const FString& File : Found)
			{
				FText Reason;
				if (!Add(File, LoadedFrom, &Reason))
				{
					// One bad descriptor costs only its own plugin; the loop goes on with the next
					// file.
					UE_LOG(LogPluginManager, Warning, TEXT("Plugin %s skipped: %s"), *File, *Reason.ToString());
				}
			}
		}

		// A folder that holds a descriptor is a plugin; its subfolders are not searched.
		static void FindDescriptors(const std::filesystem::path& Folder, TArray<FString>& OutFiles)
		{
			std::error_code Error;
			TArray<FString> Here;
			std::vector<std::filesystem::path> Children;
			for (const std::filesystem::directory_entry& Entry : std::filesystem::directory_iterator(Folder, Error))
			{
				if (Entry.is_regular_file(Error) && Entry.path().extension() == ".uplugin")
				{
					Here.Add(FString(Entry.path().string().c_str()));
				}
				else if (Entry.is_directory(Error))
				{
					// Subfolders are only noted here, because a descriptor that makes searching
					// them needless may still turn up later in the listing.
					Children.push_back(Entry.path());
				}
			}
			if (Here.Num() > 0)
			{
				OutFiles.Append(Here);
				return;
			}
			for (const std::filesystem::path& Child : Children)
			{
				FindDescriptors(Child, OutFiles);
			}
		}

		bool Add(const FString& FileName, EPluginLoadedFrom LoadedFrom, FText* OutFailReason)
		{
			FPluginDescriptor Descriptor;
			if (!Descriptor.Load(FileName, OutFailReason))
			{
				return false;
			}
			TSharedRef<FPlugin> Plugin = MakeShared<FPlugin>(FileName, Descriptor, LoadedFrom);
			const EPluginEnabledByDefault ByDefault = Descriptor.EnabledByDefault;
			// With the setting unspecified, a project plugin is enabled and an engine plugin is
			// not. An explicit setting holds for both.
			Plugin->bEnabled = ByDefault == EPluginEnabledByDefault::Unspecified ? LoadedFrom == EPluginLoadedFrom::Project : ByDefault == EPluginEnabledByDefault::Enabled;
			for (int32 Index = 0; Index < Plugins.Num(); ++Index)
			{
				if (Plugins[Index]->Name == Plugin->Name)
				{
					UE_LOG(LogPluginManager, Log, TEXT("Plugin %s at %s replaces the one at %s"), *Plugin->Name, *Plugin->FileName, *Plugins[Index]->FileName);
					// The newcomer takes over the old one's position along with its name, which
					// keeps names unique in the list. Its enabled state is the one just worked
					// out, not the replaced plugin's.
					Plugins[Index] = Plugin;
					return true;
				}
			}
			Plugins.Add(Plugin);
			return true;
		}

		// Without a project, a readable file or a "Plugins" array, the enabled states stay as Add
		// set them.
		void ApplyProjectFile()
		{
			if (!FPaths::IsProjectFilePathSet())
			{
				return;
			}
			FString Text;
			if (!LoadText(FPaths::GetProjectFilePath(), Text))
			{
				return;
			}
			const TSharedPtr<FJsonObject> Project = ParseObject(Text);
			const TArray<TSharedPtr<FJsonValue>>* References = nullptr;
			if (!Project.IsValid() || !Project->TryGetArrayField(TEXT("Plugins"), References))
			{
				return;
			}
			for (const TSharedPtr<FJsonValue>& Value : *References)
			{
				const TSharedPtr<FJsonObject>* Reference = nullptr;
				FString Name;
				bool bEnabled = false;
				// An entry counts only with both a name and an explicit "Enabled" value; others
				// change nothing.
				if (!Value.IsValid() || !Value->TryGetObject(Reference) || !(*Reference)->TryGetStringField(TEXT("Name"), Name)
					|| !(*Reference)->TryGetBoolField(TEXT("Enabled"), bEnabled))
				{
					continue;
				}
				for (const TSharedRef<FPlugin>& Plugin : Plugins)
				{
					if (Plugin->Name == Name)
					{
						// Entries apply in file order, so the later of two with the same name
						// decides. A name that matches no plugin has no effect.
						Plugin->bEnabled = bEnabled;
					}
				}
			}
		}

		// The public methods take this lock themselves or through Collect. Discover, Add and
		// ApplyProjectFile do not, and rely on their caller to hold it.
		std::recursive_mutex Mutex;
		TArray<TSharedRef<FPlugin>> Plugins;
	};
}

IPluginManager& IPluginManager::Get()
{
	// The language runs this initializer once, even when threads race to the first call. The
	// refresh inside must not lead back to Get, which would re-enter the unfinished
	// initialization. The object is never deleted, so it remains usable while other statics are
	// destroyed. A project path set after the first call takes effect only with another
	// RefreshPluginsList.
	static FPluginManager* Manager = []
	{
		FPluginManager* Result = new FPluginManager();
		Result->RefreshPluginsList();
		return Result;
	}();
	return *Manager;
}
