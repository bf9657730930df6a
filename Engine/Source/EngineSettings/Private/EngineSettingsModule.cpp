/*
 * Registers the EngineSettings module and gives the editor's startup map its built-in default.
 */
#include "GameMapsSettings.h"
#include "Modules/ModuleManager.h"

UGameMapsSettings::UGameMapsSettings()
	: EditorStartupMap(TEXT("/Engine/Maps/Templates/Template_Default.Template_Default"))
{
}

IMPLEMENT_MODULE(FDefaultModuleImpl, EngineSettings)
