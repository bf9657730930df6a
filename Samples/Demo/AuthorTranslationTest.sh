#!/usr/bin/env bash
# The translation workflow end to end: in the headless Mod editor on a workspace of the sample SDK
# (the author's road's workspace, with the TranslationAuthor program) an author adds French,
# gathers the Mod's texts, trades them with a translator as ".po", translates a game text, previews,
# saves and exports the Mod into a copy of the sample game, which then shows the translation, also
# of the Play text the Mod's entry announces through the game's published Announce. Then a
# translation-only Mod that "translations create" made: the editor's start-up accepts it, the
# workbench opens in Game texts, the author translates "Round over", and the exported Mod loads in a
# second copy of the game, which shows its translation.
#
#   AuthorTranslationTest.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:?usage: AuthorTranslationTest.sh <build folder>}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/AuthorTranslation.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

cp -r "$BUILD/Samples/Dist/Engine" "$BUILD/Samples/Dist/SampleGame" "$WORK/"
GAME=$WORK/SampleGame
rm -rf "$GAME/Saved" "$GAME/Mods"
mkdir -p "$GAME/Mods"
sed -i "s/^BridgePipeName=.*/BridgePipeName=AuthorTranslation-$$/" "$GAME/Config/DefaultGame.ini"
export QUORVEL_PUBLISHER_KEY=$WORK/PublisherKey.pem

status=0
out=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$WORK/Road" --export "$GAME/Mods/HelloArena.umod" \
  --author "$BUILD/Samples/Demo/TranslationAuthor" 2>&1) || status=$?
got=$(grep -v '^   the headless editor ran for ' <<<"$out" | grep -v '^   the bake ')
if [ "$status" = 0 ]; then
  game=$("$GAME/Binaries/Linux/SampleGame" "$GAME/SampleGame.uproject" -culture=fr 2>&1) || status=$?
  # Each kind of line in its own order: an actor's begin and its entry's announcement of the same
  # start reach the log in either order.
  for kind in 'Quorvel Actor began: ' 'LogBlueprintUserMessages: .*Arena announcement: ' 'LogSampleGame: .*Banner: '; do
    got+=$'\n'$(grep -E "$kind" <<<"$game" \
      | sed 's/^.*LogSampleGame: [A-Za-z]*: /   game: /; s/^.*LogQuorvel: [A-Za-z]*: /   game: /; s/^.*LogBlueprintUserMessages: /   game: /' || true)
  done
fi

# The translation-only Mod, made as the launcher's Create-a-Mod form has the tool make it.
ONLY=$WORK/Only
if [ "$status" = 0 ]; then
  mkdir -p "$ONLY"
  cp -r "$BUILD/Samples/Dist/Engine" "$BUILD/Samples/Dist/SampleGame" "$ONLY/"
  rm -rf "$ONLY/SampleGame/Saved" "$ONLY/SampleGame/Mods"
  mkdir -p "$ONLY/SampleGame/Mods"
  sed -i "s/^BridgePipeName=.*/BridgePipeName=AuthorTranslationOnly-$$/" "$ONLY/SampleGame/Config/DefaultGame.ini"
  QUORVEL_TOOL_DATA=$ONLY/Tool "$BUILD/Editor/QuorvelAuthoring/Distribution/Engine/Quorvel/Tools/QuorvelTool/QuorvelTool.exe" translations create \
    --sdk "$BUILD/Samples/Dist/SampleGame.qvsdk" --editor-root "$BUILD/Editor/QuorvelAuthoring/Distribution" --name "Arena French" \
    --author-name "Sample Studio" --output-file "$ONLY/Arena French.umod" >"$ONLY/create.log" 2>&1 || { cat "$ONLY/create.log"; status=1; }
fi
if [ "$status" = 0 ]; then
  only_id=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$ONLY/Arena French.umod" | head -1)
  only_plugin=$(sed -n 's/.*"pluginName": *"\([^"]*\)".*/\1/p' "$ONLY/Arena French.umod" | head -1)
  got+=$'\n'"   translations create made a translation-only Mod: $(grep -c '"modType":"translation"' "$ONLY/Arena French.umod")"
  only=$(bash "$HERE/AuthorRoad.sh" --build "$BUILD" --work "$ONLY/Road" --export "$ONLY/SampleGame/Mods/ArenaFrench.umod" \
    --author "$BUILD/Samples/Demo/TranslationAuthor" --source "$ONLY/Arena French.umod" -- -AuthorTranslationOnly 2>&1) || status=$?
  out+=$'\n'"$only"
  got+=$'\n'$(grep -v '^   the headless editor ran for ' <<<"$only" | grep -v '^   the bake ' | sed "s/$only_plugin/<plugin>/g; s/$only_id/<id>/g")
fi
if [ "$status" = 0 ]; then
  game=$("$ONLY/SampleGame/Binaries/Linux/SampleGame" "$ONLY/SampleGame/SampleGame.uproject" -culture=fr 2>&1) || status=$?
  got+=$'\n'$(grep -E 'LogSampleGame: .*Banner: |LogSampleGame: .*: Mod |LogQuorvel: Error: ' <<<"$game" \
    | sed "s/^.*LogSampleGame: [A-Za-z]*: /   game: /; s/^.*LogQuorvel: [A-Za-z]*: /   game: /; s/$only_id/<id>/g" || true)
fi

P=QV_5A3E0000000000000000000000000001
expected=$(cat <<TEXT
   saved the entry /$P/__QuorvelInternal/BP_ModEntry with the texts Play, Quit, Back and Options in the namespace "Menu", announcing Play when it starts
   the translation workbench opened in Mod texts (Mod texts available): Add a target language, then gather Mod texts. Game texts are available separately when published in the SDK.
   added French (fr): Saving translation files and updating this Mod's source package...
   French saved at once: the language list holds 1, Translations/fr.json: yes, status: Translations saved to this Mod's source package. Export the Mod to share them.
   gathered: Collected 4 source texts from English (en). Existing translations are kept.; the entry saved again: yes, its texts in $P:Menu: yes
     rows: Back=-, Options=-, Play=-, Quit=-
     gathered again: Collected 4 source texts from English (en). Existing translations are kept.; the entry saved again: no
   exported: Translations exported. fr.po written: yes
     the translator filled Play, Quit (two lines), marked Back fuzzy and left Options empty
   imported: Translations imported. Save to keep them. unsaved: yes
     rows: Back=-, Options=-, Play="Jouer", Quit="Quitter\nle jeu"
   in Game texts translated "Welcome to the arena": Welcome="Bienvenue dans l'arène", RoundOver=-
     preview: Previewing translated game text. The editor UI language is unchanged. game language fr, the editor's language unchanged: yes
     stopped the preview: yes
   saved: Saving translation files and updating this Mod's source package...
     Translations saved to this Mod's source package. Export the Mod to share them. unsaved: no
     Translations/fr.json holds Jouer: yes, Bienvenue dans l'arène: yes, Retour: no
     Mod.qvelproject declares Translations/fr.json: yes, default fr
     project.json declares Translations/fr.json: yes, default fr
     manifest.template.json declares Translations/fr.json: yes, default fr
     the source package holds Translations/fr.json: yes
   chose Build and export... into $GAME/Mods/HelloArena.umod
   Export succeeded.
   game: Quorvel Actor began: Hello Arena banner (/$P/Blueprints/BP_HelloBanner.BP_HelloBanner_C)
   game: Quorvel Actor began: Hello Arena banner (/$P/Blueprints/BP_HelloBanner.BP_HelloBanner_C)
   game: Arena announcement: Jouer
   game: Arena announcement: Jouer
   game: Banner: Bienvenue dans l'arène
   game: Banner: Round over
   translations create made a translation-only Mod: 1
   the Mod editor opened the translation-only Mod <plugin>
   the translation workbench opened in Game texts (Mod texts unavailable): Add a target language, then gather Mod texts. Game texts are available separately when published in the SDK.
   added French (fr): Saving translation files and updating this Mod's source package...
   in Game texts translated "Round over": Welcome=-, RoundOver="Manche terminée"
     preview: Previewing translated game text. The editor UI language is unchanged. game language fr, the editor's language unchanged: yes
     stopped the preview: yes
   saved: Saving translation files and updating this Mod's source package...
     Translations saved to this Mod's source package. Export the Mod to share them. unsaved: no
     Translations/fr.json holds Jouer: no, Manche terminée: yes, Retour: no
     Mod.qvelproject declares Translations/fr.json: yes, default fr
     project.json declares Translations/fr.json: yes, default fr
     manifest.template.json declares Translations/fr.json: yes, default fr
     the source package holds Translations/fr.json: yes
   chose Build and export... into $ONLY/SampleGame/Mods/ArenaFrench.umod
   Export succeeded.
   game: Mod Arena French 1.0.0 (<id>, ArenaFrench.umod): mounted
   game: Banner: Welcome to the arena
   game: Banner: Manche terminée
TEXT
)
if [ "$status" != 0 ] || [ "$got" != "$expected" ]; then
  echo "$out"
  echo "--- the author's transcript against the expected one:"
  diff <(echo "$expected") <(echo "$got") || true
  echo "FAIL: ended with $status"
  exit 1
fi
echo "$got"
echo "PASS"
