// The cases every engine runs alike (lib/engine_cases.js), in firefox.
'use strict';
require('../lib/engine_cases').run('firefox');
