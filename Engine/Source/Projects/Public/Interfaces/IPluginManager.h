#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "PluginDescriptor.h"
#include "Templates/SharedPointer.h"

enum class EPluginLoadedFrom
{
	Engine,
	Project
};

enum class EPluginType
{
	Engine,
	Enterprise,
	Project,
	External,
	Mod
};

class IPlugin : public TSharedFromThis<IPlugin>
{
public:
	virtual ~IPlugin() = default;

	// The descriptor file's base name.
	virtual const FString& GetName() const = 0;
	virtual const FString& GetFriendlyName() const = 0;
	virtual const FString& GetDescriptorFileName() const = 0;
	// The folder that holds the descriptor, and its Content folder.
	virtual FString GetBaseDir() const = 0;
	virtual FString GetContentDir() const = 0;
	// "/<Name>/".
	virtual FString GetMountedAssetPath() const = 0;
	virtual EPluginType GetType() const = 0;
	virtual EPluginLoadedFrom GetLoadedFrom() const = 0;
	virtual bool IsEnabled() const = 0;
	virtual bool CanContainContent() const = 0;
	virtual bool IsHidden() const = 0;
	virtual const FPluginDescriptor& GetDescriptor() const = 0;
};

// Finds the plugins under the engine's and the project's Plugins folders (a folder holding a
// .uplugin file is not searched further). A project plugin hides an engine plugin of the same
// name. A plugin is enabled when the project file's "Plugins" list says so; otherwise when its
// descriptor's "EnabledByDefault" says so; otherwise project plugins are enabled and engine
// plugins are not.
class PROJECTS_API IPluginManager
{
public:
	static IPluginManager& Get();
	virtual ~IPluginManager() = default;

	// Searches the folders again (FPaths::EnginePluginsDir, FPaths::ProjectPluginsDir and the project file).
	virtual void RefreshPluginsList() = 0;
	// Adds one descriptor file found elsewhere; false with a reason when it cannot be read.
	virtual bool AddToPluginsList(const FString& PluginFilename, FText* OutFailReason = nullptr) = 0;

	virtual TSharedPtr<IPlugin> FindPlugin(const FString& Name) = 0;
	virtual TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() = 0;
	virtual TArray<TSharedRef<IPlugin>> GetEnabledPlugins() = 0;
	virtual TArray<TSharedRef<IPlugin>> GetEnabledPluginsWithContent() = 0;
};
