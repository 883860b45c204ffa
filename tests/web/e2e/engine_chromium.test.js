// The cases every engine runs alike (lib/engine_cases.js), in chromium.
'use strict';
require('../lib/engine_cases').run('chromium');
