// Runs before main: the application's name, which the engine's start-up code names the
// user's folder on IndexedDB by ("/<name>-data"). The same name as AppDelegate::kName
// (main.cpp checks that they agree).
Module['appName'] = 'salon';
