#pragma once

#include "CoreMinimal.h"

// The editor's bilingual text table: one row per localizable text of the module (namespace, key,
// English as it is created in code, Chinese). Registered once per process with the engine's text
// localization manager as polyglot data (category Editor, native "en", localized "zh-Hans" and
// "zh"), so a text made with a row's namespace, key and English shows the Chinese row under those
// cultures.
//
// Chinese column rules: the same numbered placeholders and line breaks as the English, a trailing
// blank where the English has one, and "Mod", "SDK" and "Quorvel" in Latin letters.
struct FQuorvelEditorTextRow
{
	const TCHAR* Namespace;
	const TCHAR* Key;
	const TCHAR* English;
	const TCHAR* Chinese;
};

namespace QuorvelEditorTextTable
{
	TArrayView<const FQuorvelEditorTextRow> Rows();
	// The row of a namespace and key; null when the table has none.
	const FQuorvelEditorTextRow* Find(const TCHAR* Namespace, const TCHAR* Key);
	// Registers every row, once per process (a second call does nothing).
	void Register();
	// The Chinese literal when the current language's name begins with "zh", else the English one.
	FText LocalizedLiteral(const TCHAR* English, const TCHAR* Chinese);
}
