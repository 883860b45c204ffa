#!/usr/bin/env python3
"""Authoring source of the asset pack's data.

Writes, from one table of positions and counts, the files that must agree with each
other: assets/manifest.json (every picture and sound, with its size, look and label),
MakeUpConfig.plist and DressUpConfig.plist (categories, item counts, the positions
where the pieces sit on the girl), LanguageName.plist and MultiLanguage.plist, the
particle definitions and the skeleton (Rosette.json / Rosette.atlas).

Run it after changing a number here:  python3 tools/assetgen/manifest_source.py
The written files are checked in; the generator (assetgen) reads only them.
"""
import json
import os
from xml.sax.saxutils import escape

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

pictures = []
sounds = []
# Sizes of the game's icon (hicolor sizes of the desktop; the player's window uses 64).
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
WEB_ICON_SIZES = (192, 512)


def pic(name, w, h, label, **look):
    pictures.append({"name": name, "size": [int(w), int(h)], "label": label, "look": look})


def snd(name, kind, label, **sound):
    sounds.append({"name": name, "kind": kind, "label": label, "sound": sound})


# --- geometry shared with tools/assetgen/girl.h ------------------------------------------
FACE = (384, 580)               # close-up face centre
EYE_L, EYE_R, EYE_Y = 290, 478, 630
DRESS_SCALE = 0.85              # vertical scale of the character layers
DRESS_HEAD = 41.0 / 94.0
DRESS_EYE_LAYER_Y = 847
DRESS_FACE = (388, 512 + (DRESS_EYE_LAYER_Y - 512) * DRESS_SCALE - (EYE_Y - FACE[1]) * DRESS_HEAD)


def to_layer(y_apparent):
    """Apparent (seen) y of the dress-up girl -> y in her character layer."""
    return 512 + (y_apparent - 512) / DRESS_SCALE


def head_to_apparent(x, y):
    return (DRESS_FACE[0] + (x - FACE[0]) * DRESS_HEAD, DRESS_FACE[1] + (y - FACE[1]) * DRESS_HEAD)


def head_to_layer(x, y):
    ax, ay = head_to_apparent(x, y)
    return (round(ax), round(to_layer(ay)))


def layer_box(x0, y0, x1, y1, pad=6):
    """Window (centre, size) in layer units of an apparent rectangle."""
    ly0, ly1 = to_layer(y0), to_layer(y1)
    return (round((x0 + x1) / 2), round((ly0 + ly1) / 2)), (int(x1 - x0 + 2 * pad), int(ly1 - ly0 + 2 * pad))


def head_box(x0, y0, x1, y1, pad=6):
    ax0, ay0 = head_to_apparent(x0, y0)
    ax1, ay1 = head_to_apparent(x1, y1)
    return layer_box(ax0, ay0, ax1, ay1, pad)


# --- languages ------------------------------------------------------------------------------
# (device code, shown code, name in its own script, Tovi, Marebel, Frond Nook)
LATIN = ("Tovi", "Marebel", "Frond Nook")
LANGS = [
    ("ad", "AD", "Адыгабзэ", "Тови", "Марэбел", "Фронд Нук"),
    ("af", "AF", "Afrikaans", "Tovi", "Marebel", "Frond Nook"),
    ("ar", "AR", "العربية", "توفي", "ماريبل", "فروند نوك"),
    ("be", "BE", "Беларуская", "Тові", "Марэбел", "Фронд Нук"),
    ("bg", "BG", "Български", "Тови", "Марибел", "Фронд Нук"),
    ("bn", "BN", "বাংলা", "টোভি", "মেরিবেল", "ফ্রন্ড নুক"),
    ("bs", "BS", "Bosanski", "Tovi", "Marebel", "Frond Nook"),
    ("ca", "CA", "Català", "Tovi", "Marebel", "Frond Nook"),
    ("cs", "CS", "Čeština", "Tovi", "Marebel", "Frond Nook"),
    ("da", "DA", "Dansk", "Tovi", "Marebel", "Frond Nook"),
    ("de", "DE", "Deutsch", "Tovi", "Marebel", "Frond Nook"),
    ("el", "EL", "Ελληνικά", "Τόβι", "Μάρεμπελ", "Φροντ Νουκ"),
    ("em", "EN-US", "English (US)", "Tovi", "Marebel", "Frond Nook"),
    ("en", "EN", "English", "Tovi", "Marebel", "Frond Nook"),
    ("eo", "EO", "Esperanto", "Tovi", "Marebel", "Frond Nook"),
    ("es", "ES", "Español", "Tovi", "Marebel", "Frond Nook"),
    ("et", "ET", "Eesti", "Tovi", "Marebel", "Frond Nook"),
    ("fa", "FA", "فارسی", "توی", "ماربل", "فروند نوک"),
    ("fi", "FI", "Suomi", "Tovi", "Marebel", "Frond Nook"),
    ("fr", "FR", "Français", "Tovi", "Marebel", "Frond Nook"),
    ("he", "HE", "עברית", "טובי", "מרבל", "פרונד נוק"),
    ("hi", "HI", "हिन्दी", "टोवी", "मैरीबेल", "फ्रॉन्ड नुक"),
    (" hr", "HR", "Hrvatski", "Tovi", "Marebel", "Frond Nook"),
    ("hu", "HU", "Magyar", "Tovi", "Marebel", "Frond Nook"),
    ("id", "ID", "Bahasa Indonesia", "Tovi", "Marebel", "Frond Nook"),
    ("it", "IT", "Italiano", "Tovi", "Marebel", "Frond Nook"),
    ("ja", "JA", "日本語", "トヴィ", "マレベル", "フロンド・ヌック"),
    ("ka", "KA", "ქართული", "ტოვი", "მარებელ", "ფრონდ ნუკ"),
    ("kn", "KN", "ಕನ್ನಡ", "ಟೋವಿ", "ಮರೆಬೆಲ್", "ಫ್ರಾಂಡ್ ನೂಕ್"),
    ("ko", "KO", "한국어", "토비", "마레벨", "프론드 누크"),
    ("lt", "LT", "Lietuvių", "Tovi", "Marebel", "Frond Nook"),
    (" lv", "LV", "Latviešu", "Tovi", "Marebel", "Frond Nook"),
    ("mk", "MK", "Македонски", "Тови", "Маребел", "Фронд Нук"),
    ("mr", "MR", "मराठी", "टोवी", "मरेबेल", "फ्रॉन्ड नूक"),
    ("nl", "NL", "Nederlands", "Tovi", "Marebel", "Frond Nook"),
    ("no", "NO", "Norsk", "Tovi", "Marebel", "Frond Nook"),
    ("pa", "PA", "ਪੰਜਾਬੀ", "ਟੋਵੀ", "ਮਰੇਬੇਲ", "ਫਰੌਂਡ ਨੁੱਕ"),
    ("pl", "PL", "Polski", "Tovi", "Marebel", "Frond Nook"),
    ("pt", "PT", "Português", "Tovi", "Marebel", "Frond Nook"),
    ("px", "PT-BR", "Português (Brasil)", "Tovi", "Marebel", "Frond Nook"),
    ("ro", "RO", "Română", "Tovi", "Marebel", "Frond Nook"),
    ("ru", "RU", "Русский", "Тови", "Марэбел", "Фронд Нук"),
    ("sk", "SK", "Slovenčina", "Tovi", "Marebel", "Frond Nook"),
    ("sl", "SL", "Slovenščina", "Tovi", "Marebel", "Frond Nook"),
    ("sq", "SQ", "Shqip", "Tovi", "Marebel", "Frond Nook"),
    ("sr", "SR", "Српски", "Тови", "Маребел", "Фронд Нук"),
    ("sv", "SV", "Svenska", "Tovi", "Marebel", "Frond Nook"),
    ("ta", "TA", "தமிழ்", "டோவி", "மரெபெல்", "ஃப்ராண்ட் நூக்"),
    ("te", "TE", "తెలుగు", "టోవి", "మరెబెల్", "ఫ్రాండ్ నూక్"),
    (" th", "TH", "ไทย", "โทวี", "มาเรเบล", "ฟรอนด์ นุ๊ก"),
    ("tr", "TR", "Türkçe", "Tovi", "Marebel", "Frond Nook"),
    ("uk", "UK", "Українська", "Тові", "Марібел", "Фронд Нук"),
    ("ur", "UR", "اردو", "ٹووی", "میریبل", "فرونڈ نک"),
    ("vi", "VI", "Tiếng Việt", "Tovi", "Marebel", "Frond Nook"),
    ("zh", "ZH", "中文(简体)", "托维", "玛丽贝尔", "弗朗德诺克"),
]
assert len(LANGS) == 55

# --- makeup and dress-up categories -------------------------------------------------------------
# Makeup category c: (part, item count, shown per page, position of its picture, null item?)
MAKEUP = [
    ("hair", 8, 4, (384, 640), False, (760, 860)),
    ("iris", 8, 4, (384, 630), False, (72, 72)),
    ("lips", 10, 4, (384, 455), False, (140, 80)),
    ("blush", 6, 4, (384, 515), True, (400, 130)),
    ("eye_shadow", 8, 4, (384, 668), True, (360, 120)),
    ("lashes", 6, 4, (384, 650), False, (400, 130)),
    ("accessory", 8, 4, (384, 930), True, (480, 240)),
]
MAKEUP_LABELS = ["Hair", "Eye colour", "Lips", "Blush", "Eye shadow", "Eyelashes", "Hair accessory"]
MAKEUP_ICON_ITEM = [1, 2, 3, 2, 2, 2, 2]

# Dress-up category c: (part, count, per page, window in apparent/head units, null?, button)
DRESS = [
    ("accessory", 8, 4, head_box(144, 810, 624, 1050), True, (70, 880)),
    ("necklace", 8, 4, layer_box(350, 570, 426, 664), True, (70, 760)),
    ("top", 10, 4, layer_box(244, 200, 532, 672), False, (70, 640)),
    ("shoes", 8, 4, layer_box(326, 70, 450, 168), False, (70, 520)),
    ("bag", 6, 4, layer_box(432, 326, 532, 428), True, (70, 400)),
    ("earrings", 6, 4, head_box(160, 500, 608, 640), True, (70, 280)),
    ("bottom", 8, 4, layer_box(262, 110, 514, 482), False, (70, 160)),
]
DRESS_LABELS = ["Hair accessory", "Necklace", "Top or dress", "Shoes", "Bag", "Earrings", "Skirt or trousers"]
assert DRESS[0][1] == MAKEUP[6][1], "makeup category 6 and dress-up category 0 are one choice"

MAKEUP_CHAR = {"LeftEyeBallPosition": (EYE_L, EYE_Y), "RightEyeBallPosition": (EYE_R, EYE_Y),
               "CharacterPosition": (383, 515)}
DRESS_EYE_L = head_to_layer(EYE_L, EYE_Y)
DRESS_EYE_R = head_to_layer(EYE_R, EYE_Y)
DRESS_CHAR = {
    "LeftEyeBallPosition": DRESS_EYE_L, "RightEyeBallPosition": DRESS_EYE_R,
    "LeftEyeBackPosition": DRESS_EYE_L, "RightEyeBackPosition": DRESS_EYE_R,
    "CharacterPosition": (388, 470),
    "EyeShadowPosition": head_to_layer(384, 668), "EyeLashesPosition": head_to_layer(384, 650),
    "LipsPosition": head_to_layer(384, 455), "BlushPosition": head_to_layer(384, 515),
}
DV_HAIR_AT = (388, 799)

# ================================================================================================
# Pictures
# ================================================================================================


def button(name, size, label, fill, icon, shape="circle", **kw):
    pic(name, size[0], size[1], label, recipe="button", shape=shape, fill=fill, icon=icon, **kw)


def hidden(name, w, h, label):
    pic(name, w, h, label, recipe="hidden", colour="#ffffff06")


# Splash and title screen.
pic("splash_corvanta.png", 768, 1024, "Maker's splash", recipe="splash", text="corvanta")
pic("Main_bgipad.png", 768, 1024, "Title screen background: a stage with curtains", recipe="background", scene="main")
button("Play.png", (210, 210), "Play button", "#3fc95a", "play")
button("soundon.png", (130, 130), "Music on", "#ff9f1c", "music")
button("soundoff.png", (130, 130), "Music off", "#ff9f1c", "music_off")
button("micon.png", (84, 84), "Voice and effects on", "#36b8f0", "mic")
button("micoff.png", (84, 84), "Voice and effects off", "#36b8f0", "mic_off")
button("Multi.png", (84, 84), "Language button", "#9b6ad8", "globe")
pic("back.png", 580, 340, "English title: cloud plaque", recipe="title", lines=[], plaque=True)
pic("tovi.png", 260, 110, "English title: Tovi", recipe="title", lines=["Tovi"], textSize=84, colour="#ff3f8e")
pic("Marebel.png", 500, 130, "English title: Marebel", recipe="title", lines=["Marebel"], textSize=104, colour="#8a4dff")
pic("Frond_nook.png", 500, 110, "English title: Frond Nook", recipe="title", lines=["Frond Nook"], textSize=80,
    colour="#ff7a1a")
TITLE_PICTURES = {2: "Arabic.png", 10: "German.png", 15: "Spanish.png", 19: "French.png", 21: "Hindi.png",
                  26: "Japanese.png", 29: "Korean.png", 34: "Dutch.png", 41: "Russian.png",
                  54: "Chinese(SImplified).png"}
for lid, fname in TITLE_PICTURES.items():
    _, _, lname, a, b, c = LANGS[lid]
    pic(fname, 560, 320, "Title in " + LANGS[lid][2], recipe="title", lines=[a, b, c], plaque=True, textSize=74,
        lineHeight=84, colour="#ff3f8e", colour2="#8a4dff")
pic("Rosette.png", 1024, 1024, "Title screen girl: skeleton atlas page", recipe="atlas_page", atlas="Rosette.atlas")

# Activity selection.
pic("level_bgipad.png", 768, 1024, "Activity selection background: sky and grass", recipe="background", scene="level")
pic("tree.png", 150, 300, "Blossom tree", recipe="tree")
pic("ipadbuidling.png", 768, 1024, "Salon building with four windows", recipe="building")
button("back_btn.png", (84, 84), "Back button", "#ff6fae", "back")
WIN = (250, 264)


def backdrop(name, kind, at, label, **kw):
    pic(name, WIN[0], WIN[1], label, recipe="girl", at=list(at),
        backdrop={"kind": kind, "rect": [at[0] - WIN[0] / 2, at[1] - WIN[1] / 2, WIN[0], WIN[1]]}, **kw)


backdrop("Lvl1_bg.png", "salon", (238, 600), "Tile 1 (hair): salon wall", layers=[])
T1 = [245, 585, 0.36]
for n, closed in ((1, False), (2, True)):
    layers = [{"part": "character", "eyes": "open", "clothes": "cape"},
              {"part": "styled_hair", "style": 1, "frame": 3, "frames": 13}]
    if closed:
        layers.append({"part": "eyes_closed"})
    pic("Lvl1_ch%d.png" % n, 230, 420, "Tile 1: girl with messy hair" + (", blinking" if closed else ""),
        recipe="girl", at=[255, 570], place=T1, layers=layers)
pic("Lvl1_Hand.png", 80, 170, "Tile 1: hand with a comb", recipe="tool", kind="hand", item="comb")
T2 = [528, 560, 0.36]
backdrop("lvl2_bg.png", "bath", (528, 592), "Tile 2 (spa): girl with a towel on her head", place=T2,
         layers=[{"part": "character", "eyes": "skin"}, {"part": "towel"}])
pic("lvl2_Open_Eyes.png", 150, 64, "Tile 2: open eyes", recipe="girl", at=[527, 581], place=T2, part="eyes_open")
pic("lvl2_Close_Eyes.png", 150, 64, "Tile 2: closed eyes", recipe="girl", at=[527, 581], place=T2, part="eyes_closed")
pic("lvl2_dirtymask.png", 150, 214, "Tile 2: dirt on the face", recipe="girl", at=[527, 581], place=T2, part="dirt", kind=1)
pic("lvl2_bluemask.png", 150, 214, "Tile 2: blue clay mask", recipe="girl", at=[527, 581], place=T2, part="mask", kind=4)
pic("lvl2_hand1.png", 80, 170, "Tile 2: hand with a soap puff", recipe="tool", kind="hand", item="puff")
pic("lvl2_Handshopwer.png", 90, 180, "Tile 2: hand with a shower", recipe="tool", kind="hand", item="shower")
backdrop("Lvl3_bg.png", "vanity", (251, 230), "Tile 3 (makeup): vanity wall", layers=[])
T3 = [251, 215, 0.36]
for n, closed in ((1, False), (2, True)):
    layers = [{"part": "character", "eyes": "open"}, {"part": "eye_shadow", "item": 2}, {"part": "lips", "item": 3},
              {"part": "blush", "item": 2}, {"part": "hair", "item": 5}]
    if closed:
        layers.append({"part": "eyes_closed"})
    pic("Lvl3_ch%d.png" % n, 230, 450, "Tile 3: girl with makeup" + (", blinking" if closed else ""), recipe="girl",
        at=[251, 230], place=T3, layers=layers)
pic("Lvl3_hand1.png", 70, 160, "Tile 3: hand with a lipstick", recipe="tool", kind="hand", item="lipstick")
pic("Lvl3_Hand2.png", 70, 160, "Tile 3: hand with a brush", recipe="tool", kind="hand", item="brush")
T4 = [540, 222, 0.34]
backdrop("lvl4Bg.png", "boutique", (523, 230), "Tile 4 (dress-up): girl with a tiara", place=T4,
         layers=[{"part": "character", "eyes": "skin"}, {"part": "hair", "item": 1}, {"part": "accessory", "item": 2}])
pic("Open_Eyes.png", 186, 64, "Tile 4: open eyes", recipe="girl", at=[506, 238], place=T4, part="eyes_open")
pic("Close_Eyes.png", 186, 64, "Tile 4: closed eyes", recipe="girl", at=[506, 238], place=T4, part="eyes_closed")
pic("lvl4bag.png", 80, 80, "Tile 4: handbag", recipe="tool", kind="handbag")

# Language chooser.
pic("Complete_PopupBg.png", 768, 1024, "Dimmed backdrop of the popup", recipe="fill", colour="#1a0a2a99")
pic("PopUp_Box.png", 700, 660, "Popup box (shown turned by 90 degrees)", recipe="panel", fill="#fff4fa", border="#ff7eb6",
    radius=44, borderWidth=12, pattern="dots")
button("PopUp_Close.png", (80, 80), "Close the popup", "#ff4f5a", "close")
pic("RoundBox.png", 580, 84, "Language row (tinted blue by the list)", recipe="panel", fill="#ffffff", border="#dde6ee",
    radius=34, borderWidth=4, shadow=4)
for i, lang in enumerate(LANGS):
    pic("FlagNo_%d.png" % (i + 1), 100, 66, "Flag for " + lang[2], recipe="flag", id=i)
pic("scrollbar_vertical.png", 12, 40, "Scroll bar (vertical, nine-slice)", recipe="scrollbar", colour="#ff5fa0")
pic("scrollbar_horizontal.png", 40, 12, "Scroll bar (horizontal, nine-slice)", recipe="scrollbar", colour="#ff5fa0")

# Toolbar.
button("Setting_setting.png", (84, 84), "Toolbar: settings", "#ff9f1c", "gear")
button("Setting_menu.png", (84, 84), "Toolbar: menu", "#36b8f0", "home")
button("MainScreen_sound-on.png", (84, 84), "Toolbar: music on", "#ff6fae", "music")
button("MainScreen_sound-off.png", (84, 84), "Toolbar: music off", "#ff6fae", "music_off")
button("MainScreen_vocal-on.png", (84, 84), "Toolbar: voice on", "#9b6ad8", "mic")
button("MainScreen_vocal-off.png", (84, 84), "Toolbar: voice off", "#9b6ad8", "mic_off")
button("Setting_share.png", (84, 84), "Toolbar: share", "#3fc95a", "share")
button("Setting_pre.png", (84, 84), "Toolbar: previous activity", "#ffb020", "prev")
button("Setting_next.png", (84, 84), "Toolbar: next activity", "#ffb020", "next")

# Face spa.
pic("spa_Bg_I_Pad.png", 768, 446, "Spa background (drawn 2.3 times taller)", recipe="background", scene="spa",
    spriteScaleY=2.3)
pic("spa_Bg_I_Phone_5.png", 768, 1024, "Spa background, tall phones", recipe="background", scene="spa")
pic("spa_Panel copy.png", 768, 250, "Spa tool tray", recipe="tool", kind="tray")
button("spa_Previous_Button.png", (84, 84), "Spa: previous tool page", "#36b8f0", "prev")
button("spa_Next_Button.png", (84, 84), "Spa: next tool page", "#36b8f0", "next")
TOOLS = [
    ("panal_Soap_Puff.png", 120, 120, "Tray: soap puff", {"kind": "soap_puff", "centreAbove": 60}),
    ("panal_Towel.png", 130, 110, "Tray: towel", {"kind": "towel", "folded": True}),
    ("panal_Shower.png", 120, 130, "Tray: shower", {"kind": "shower"}),
    ("panal_Purple_Cream_Applier.png", 100, 130, "Tray: purple cream spatula", {"kind": "spatula", "colour": "#a66ae0"}),
    ("panal_Ice_Cream.png", 110, 120, "Tray: ice cream cup", {"kind": "ice_cream"}),
    ("panal_Ice_Cream_Apllier.png", 90, 130, "Tray: ice cream spatula", {"kind": "spatula", "colour": "#ffb0d0"}),
    ("panal_Bowl_Part_2.png", 170, 110, "Tray: bowl, back", {"kind": "bowl_back"}),
    ("panal_Bowl_Part_1.png", 170, 110, "Tray: bowl, front", {"kind": "bowl_front"}),
    ("panal_Cucumber.png", 80, 70, "Tray: cucumber slice", {"kind": "cucumber"}),
    ("panal_Pimple_Plucker.png", 130, 110, "Tray: pimple plucker",
     {"kind": "plucker", "tip": [14, 16], "hold": [108, 86]}),
    ("panal_seasior.png", 150, 90, "Tray: eyebrow scissors", {"kind": "scissors", "cut": [138, 45]}),
    ("panal_Streamer.png", 120, 130, "Tray: steamer", {"kind": "steamer", "nozzle": [96, 22]}),
    ("panal_Cream_Tube.png", 80, 130, "Tray: cream tube", {"kind": "cream_tube", "colour": "#7fd0ff"}),
    ("panal_Face_Glow.png", 100, 100, "Tray: face glow jar", {"kind": "jar", "colour": "#ffd84a"}),
    ("panal_Face_Glow_Applier.png", 70, 130, "Tray: glow brush", {"kind": "brush", "colour": "#ffd84a"}),
    ("panal_Powder.png", 120, 90, "Tray: powder compact", {"kind": "compact"}),
    ("panal_Powder_Applier.png", 100, 110, "Tray: powder puff", {"kind": "powder_puff"}),
    # Held tools: the working point sits where the screens put the effect, given the anchor.
    ("move_Soap_Puff.png", 180, 200, "Held soap puff (face 100 above the finger)", {"kind": "soap_puff", "centreAbove": 100}),
    ("move_Purple_Cream_Apllier.png", 120, 190, "Held purple cream spatula",
     {"kind": "spatula", "colour": "#a66ae0", "tip": [40, 44]}),
    ("move_Ice_Cream_Applier.png", 110, 180, "Held ice cream spatula", {"kind": "spatula", "colour": "#ffb0d0", "tip": [45, 44]}),
    ("move_streamer.png", 170, 210, "Held steamer (nozzle where the steam starts)",
     {"kind": "steamer", "nozzle": [126, 38]}),
    ("move_Towel.png", 180, 140, "Held towel", {"kind": "towel", "folded": False}),
    ("move_Shower.png", 220, 300, "Held shower", {"kind": "shower"}),
    ("move_Pimple_Plucker.png", 180, 130, "Held pimple plucker (tip at the hit area)",
     {"kind": "plucker", "tip": [12, 16], "hold": [144, 91]}),
    ("panal_seasior1.png", 240, 130, "Held scissors, open", {"kind": "scissors", "cut": [211, 110]}),
    ("panal_seasior2.png", 240, 130, "Held scissors, snipping", {"kind": "scissors", "cut": [211, 110], "closed": True}),
    ("move_Cream.png", 90, 130, "Held cream tube", {"kind": "cream_tube", "colour": "#7fd0ff"}),
    ("move_Glow_Apllier.png", 80, 120, "Held glow brush", {"kind": "brush", "colour": "#ffd84a"}),
    ("move_Powder_Apllier.png", 110, 120, "Held powder puff", {"kind": "powder_puff"}),
    ("L_Eye_Cucumber.png", 140, 124, "Cucumber slice for the left eye", {"kind": "cucumber"}),
    ("R_Eye_Cucumber.png", 140, 124, "Cucumber slice for the right eye", {"kind": "cucumber"}),
    ("spa_Pimple.png", 28, 28, "Pimple", {"kind": "pimple"}),
    ("L_Eye_Brow_Hair1.png", 24, 40, "Stray brow hair (left 1)", {"kind": "stray_hair", "curlLeft": True}),
    ("L_Eye_Brow_Hair2.png", 24, 40, "Stray brow hair (left 2)", {"kind": "stray_hair"}),
    ("R_Eye_Brow_Hair1.png", 24, 40, "Stray brow hair (right 1)", {"kind": "stray_hair"}),
    ("R_Eye_Brow_Hair2.png", 24, 40, "Stray brow hair (right 2)", {"kind": "stray_hair", "curlLeft": True}),
    ("particle_water.png", 34, 44, "Water drop", {"kind": "water_drop"}),
    ("White_Dot.png", 48, 48, "Eraser dot of the painting tools", {"kind": "dot"}),
    ("BigComb.png", 260, 110, "Hair comb", {"kind": "comb"}),
    ("Indication_Hand.png", 120, 140, "Pointing hand hint", {"kind": "pointing_hand"}),
]
# Tray icons sit around y = 0 to 25 (the towels at -20), half below the screen's edge: their
# pictures are taller, with the tool in the part that shows.
TRAY_PAD = {"panal_Towel.png": 90}
for name, w, h, label, look in TOOLS:
    if name.startswith("panal_") and name not in ("panal_seasior1.png", "panal_seasior2.png"):
        pad = TRAY_PAD.get(name, 50)
        look = dict(look, padBottom=pad)
        h += pad
    pic(name, w, h, label, recipe="tool", **look)
pic("Indication2.png", 64, 64, "Marker ring", recipe="marker")
hidden("showerDumy.png", 170, 130, "Shower hit area (invisible)")
hidden("pimplyeDumy.png", 44, 44, "Tool tip and rub point hit area (invisible)")
hidden("Comb_HIdden.png", 130, 90, "Comb hit area (invisible)")
hidden("TouchHiddenPoint.png", 70, 70, "Stroke check point (invisible)")

FACE_PARTS = [
    ("Eye_White_Part.png", (383, 624), (340, 150), "Spa: whites of both eyes", {"part": "eye_whites"}),
    ("spa_Default_Eye_Ball.png", (381, 620), (280, 84), "Spa: both eyeballs", {"part": "eyeballs", "item": 0}),
    ("MV_Character.png", (383, 515), (620, 1060), "The girl (eye holes show the eyes behind)",
     {"part": "character", "eyes": "holes"}),
    ("spa_Default_Eye_Shadow.png", (385, 631), (340, 150), "Spa: natural eye shadow", {"part": "eye_shadow", "item": 9}),
    ("Eye_Lash_Default.png", (386, 636), (400, 150), "Spa: eyelashes", {"part": "lashes", "item": 0}),
    ("MV_Eye_Animation.png", (383, 615), (340, 164), "Closed eyes", {"part": "eyes_closed"}),
    ("Head_Towel.png", (393, 772), (540, 420), "Towel wrapped round the head", {"part": "towel"}),
    ("Mask1.png", (375, 604), (400, 500), "Soap foam mask", {"part": "mask", "kind": 1}),
    ("Mask2.png", (375, 604), (400, 500), "Purple cream mask", {"part": "mask", "kind": 2}),
    ("Mask3.png", (375, 604), (400, 500), "Ice-cream mask", {"part": "mask", "kind": 3}),
    ("Mask4.png", (375, 604), (400, 500), "Dirt on forehead and cheeks", {"part": "dirt", "kind": 1}),
    ("Mask5.png", (375, 604), (400, 500), "Grime specks", {"part": "dirt", "kind": 2}),
    ("Mask6.png", (375, 529), (400, 360), "Dirt on the lower face", {"part": "dirt", "kind": 3}),
    ("MV_character_eye_back.png", (385, 620), (340, 150), "Makeup: whites of both eyes", {"part": "eye_whites"}),
]
for name, at, size, label, look in FACE_PARTS:
    pic(name, size[0], size[1], label, recipe="girl", at=list(at), **look)

# Hair style selection and styling.
pic("HL_BG.png", 768, 1024, "Hair style selection background", recipe="background", scene="hairselect")
pic("HL_BG_I5.png", 1216, 1568, "Hair style selection background, tall phones", recipe="background",
    scene="hairselect", at=[160, 240])
for s, (top, bottom, rim) in enumerate([("#fff6d8", "#ffd7ea", "#ff7eb6"), ("#e4f6ff", "#d8e4ff", "#5a9be8"),
                                        ("#f0ffe4", "#fff0d0", "#ffae4a")], start=1):
    pic("HL_Level%d.png" % s, 581, 679, "Hair style %d card" % s, recipe="hair_tile", style=s, top=top, bottom=bottom,
        rim=rim)
# The game's icon for the desktop (launcher and window) and the web page's home-screen
# icons (192 and 512 px), one picture per size.
for size in ICON_SIZES + WEB_ICON_SIZES:
    pic("icon_%d.png" % size, size, size, "The game's icon, %d px" % size, recipe="app_icon")
button("HL_Back.png", (96, 96), "Hair selection: back", "#ff6fae", "back")
button("HL_Next.png", (100, 110), "Hair selection: next style", "#ffb020", "next", shape="rounded")
button("HL_Prev.png", (100, 110), "Hair selection: previous style", "#ffb020", "prev", shape="rounded")
pic("HS_BackGround.png", 768, 1024, "Hair salon background with mirror", recipe="background", scene="hair")
pic("HS_BackGround_I5.png", 1216, 1480, "Hair salon background, tall phones", recipe="background", scene="hair",
    at=[160, 284])
pic("HS_Character.png", 768, 1024, "Hair scene: the girl in a salon cape", recipe="girl", at=[384, 512],
    part="character", eyes="open", clothes="cape")
HAIR_FRAMES = {1: 13, 2: 12, 3: 6}
HAIR_AT = {1: (263, 503), 2: (436, 524), 3: (395, 504)}
HAIR_SPAN = {1: (20, 750, 280, 1070), 2: (20, 750, 440, 1070), 3: (60, 710, 440, 1070)}
for s, n in HAIR_FRAMES.items():
    cx, cy = HAIR_AT[s]
    x0, x1, y0, y1 = HAIR_SPAN[s]
    w = 2 * max(cx - x0, x1 - cx)
    h = 2 * max(cy - y0, y1 - cy)
    for f in range(1, n + 1):
        pic("HS_HairStyle_%d_Anim_%d.png" % (s, f), w, h, "Hair style %d, frame %d of %d" % (s, f, n),
            recipe="hair_frame", at=[cx, cy], style=s, frame=f, frames=n)
pic("Arrow_1.png", 110, 300, "Comb stroke guide arrow", recipe="guide_arrow", mode="outline")
pic("Arrow.png", 110, 300, "Comb stroke guide arrow, filling", recipe="guide_arrow", mode="fill")

# Makeup.
pic("MV_Bg_Ipad.png", 768, 1024, "Makeup background: vanity mirror", recipe="background", scene="makeup")
pic("MV_Bg_I5.png", 1216, 1568, "Makeup background, tall phones", recipe="background", scene="makeup", at=[160, 240])
pic("MV_MainPanel.png", 768, 240, "Makeup category strip", recipe="panel", fill="#fff0f8", border="#ff7eb6", radius=36,
    borderWidth=10)
button("MV_MainPanel_PrevButton.png", (60, 96), "Category strip: previous page", "#ff6fae", "chevron_left", shape="pill")
button("MV_MainPanel_NextButton.png", (60, 96), "Category strip: next page", "#ff6fae", "chevron_right", shape="pill")
pic("MV_SubPanel.png", 220, 600, "Item panel", recipe="panel", fill="#fff6fb", border="#ff9ccc", radius=40,
    borderWidth=8, x=66, width=150)
button("MV_SubPanel_PrevButton.png", (96, 64), "Item panel: previous page", "#ff6fae", "chevron_up", shape="pill")
button("MV_SubPanel_NextButton.png", (96, 64), "Item panel: next page", "#ff6fae", "chevron_down", shape="pill")
button("SubPanelClose.png", (64, 64), "Item panel: close", "#ff4f5a", "close")
RIMS = ["#ff7eb6", "#5a9be8", "#ff5f7a", "#ff9a65", "#b07cff", "#6a6a8a", "#ffb020"]
for c, (part, count, per_page, pos, null, size) in enumerate(MAKEUP):
    for k in range(count + 1):
        look = {"recipe": "girl", "at": list(pos), "part": part, "item": k}
        if part == "iris":
            look["at"] = [EYE_L, EYE_Y]
        pic("MV_BigImage_%d_Iteam_%d.png" % (c + 1, k), size[0], size[1],
            "Makeup %s, item %d%s" % (MAKEUP_LABELS[c].lower(), k, " (default)" if k == 0 else
                                       " (none)" if null and k == 1 else ""), **look)
    for j in range(1, count + 1):
        look = {"part": part, "item": j, "rim": RIMS[c]}
        if null and j == 1:
            look["none"] = True
        pic("MV_ThumbImage_%d_Iteam_%d.png" % (c + 1, j), 120, 120,
            "Makeup %s thumbnail %d" % (MAKEUP_LABELS[c].lower(), j), recipe="thumb", **look)
    pic("MV_MainPanel_Obj_%d.png" % (c + 1), 120, 120, "Makeup category: " + MAKEUP_LABELS[c], recipe="thumb",
        part=part, item=MAKEUP_ICON_ITEM[c], rim=RIMS[c])

# Dress-up.
pic("Dressup_Background.png", 768, 1024, "Dress-up background: boutique", recipe="background", scene="dressup")
pic("Dressup_Bg_I5.png", 1216, 1568, "Dress-up background, tall phones", recipe="background", scene="dressup",
    at=[160, 240])
pic("DRESSUP_WHITE_PART_1.png", 80, 64, "Dress-up: white of the left eye", recipe="girl", rig="dressup",
    at=list(DRESS_EYE_L), part="eye_whites", side=-1)
pic("Dressup_BACK EYE_Right.png", 80, 64, "Dress-up: white of the right eye", recipe="girl", rig="dressup",
    at=list(DRESS_EYE_R), part="eye_whites", side=1)
pic("Dressup_Body.png", 250, 950, "Dress-up: the girl's body and head", recipe="girl", rig="dressup",
    at=list(DRESS_CHAR["CharacterPosition"]), part="body")
DV_MAKEUP = [("DV_Hair_%d.png", "hair", 0, DV_HAIR_AT, (340, 560)),
             ("DV_EyeBall_%d.png", "iris", 1, DRESS_EYE_L, (36, 42)),
             ("DV_Lip_%d.png", "lips", 2, DRESS_CHAR["LipsPosition"], (72, 48)),
             ("DV_EyeBlush_%d.png", "blush", 3, DRESS_CHAR["BlushPosition"], (190, 74)),
             ("DV_EyeShadow_%d.png", "eye_shadow", 4, DRESS_CHAR["EyeShadowPosition"], (170, 66)),
             ("DV_EyeLash_%d.png", "lashes", 5, DRESS_CHAR["EyeLashesPosition"], (190, 70))]
for pattern, part, mc, at, size in DV_MAKEUP:
    for k in range(MAKEUP[mc][1] + 1):
        pic(pattern % k, size[0], size[1], "Dress-up %s, item %d" % (MAKEUP_LABELS[mc].lower(), k), recipe="girl",
            rig="dressup", at=list(at), part=part, item=k)
for c, (part, count, per_page, (pos, size), null, button_at) in enumerate(DRESS):
    for k in range(count + 1):
        pic("DV_BigImage_%d_Iteam_%d.png" % (c + 1, k), size[0], size[1],
            "Dress-up %s, item %d" % (DRESS_LABELS[c].lower(), k), recipe="girl", rig="dressup", at=list(pos),
            part=part, item=k)
    for j in range(1, count + 1):
        look = {"part": part, "item": j, "rig": "dressup", "rim": RIMS[c]}
        if null and j == 1:
            look["none"] = True
        pic("DV_ThumbImage_%d_Iteam_%d.png" % (c + 1, j), 120, 120,
            "Dress-up %s thumbnail %d" % (DRESS_LABELS[c].lower(), j), recipe="thumb", **look)
    pic("Dressup_Button%d.png" % (c + 1), 100, 100, "Dress-up category: " + DRESS_LABELS[c], recipe="thumb", part=part,
        item=2, rig="dressup", rim=RIMS[c])
    pic("Dressup_Button%d.png" % ((c + 1) * 10), 100, 100, "Dress-up category, chosen: " + DRESS_LABELS[c],
        recipe="thumb", part=part, item=2, rig="dressup", rim="#ffd21a")
button("Done.png", (150, 84), "Dress-up: done", "#3fc95a", "check", shape="pill")
button("Share.png", (84, 84), "Dress-up: share the picture", "#36b8f0", "share")
button("Level.png", (84, 84), "Dress-up: back to the activities", "#ffb020", "grid")

# Particle textures (white: the emitters colour them).
PARTICLE_TEX = [("particle_star.png", 64, "star"), ("particle_soft.png", 64, "soft"), ("particle_spark.png", 48, "spark"),
                ("particle_bubble.png", 48, "bubble"), ("particle_smoke.png", 96, "smoke"),
                ("particle_heart.png", 48, "heart"), ("particle_flower.png", 48, "flower")]
for name, size, shape in PARTICLE_TEX:
    pic(name, size, size, "Particle texture: " + shape, recipe="particle", shape=shape)
pic("particle_confetti.png", 24, 16, "Particle texture: confetti", recipe="particle", shape="confetti")

# ================================================================================================
# Sounds
# ================================================================================================


def phrase(name, text, label=None):
    snd(name, "phrase", label or ("Spoken: " + text), recipe="speak", text=text, voice="en-us+f4", pitch=78, speed=150)


phrase("TOVI MAREBEL FROND NOOK.mp3", "Tovi, Marebel, Frond Nook!", "Spoken title")
phrase("I NEED SPA TREATMENT BEFORE THE PARTY.mp3", "I need spa treatment before the party!")
phrase("I WISH TO DO A NICE MAKE UP TODAY.mp3", "I wish to do a nice make up today!")
phrase("IT'S TIME TO GET READY FOR THE PARTY.mp3", "It's time to get ready for the party!")
phrase("EYE MASK.mp3", "Eye mask!")
SPA_PRAISE = [("AA SOAP .mp3", "Aah, soap!"), ("HMM COOL SHOWER.mp3", "Hmm, cool shower!"),
              ("GREAT MASK .mp3", "Great mask!"), ("IT'S CLEAN NOW.mp3", "It's clean now!"),
              ("AHA REFRESHING .mp3", "Aha, refreshing!"), ("I LOVE THE STEAM .mp3", "I love the steam!"),
              ("OH NO MORE PIMPLE.mp3", "Oh, no more pimples!"), ("NO MORE UNWANTED HAIR .mp3", "No more unwanted hair!"),
              ("NATURAL MASK .mp3", "Natural mask!"), ("I AM FEELING BETTER NOW .mp3", "I am feeling better now!"),
              ("THIS IS AWESOME .mp3", "This is awesome!"), ("PERFECT .mp3", "Perfect!"),
              ("WOW I LOVE THIS .mp3", "Wow, I love this!"),
              ("AHA MY FACE IS GLOWING NOW .mp3", "Aha, my face is glowing now!"),
              ("MY FACE IS ALL CLEAR NOW .mp3", "My face is all clear now!"),
              ("I LOVE THE SPA TREATMENT THANK YOU .mp3", "I love the spa treatment, thank you!")]
for name, text in SPA_PRAISE:
    phrase(name, text)
MV_PRAISE = [("MV GOOD 1 .mp3", "Good one!"), ("MV FANTASTIC .mp3", "Fantastic!"),
             ("MV GREAT CHOICE .mp3", "Great choice!"), ("MV GREAT JOB .mp3", "Great job!"),
             ("MV I JUST LOVED IT .mp3", "I just loved it!"), ("MV THAT'S BEAUTIFUL .mp3", "That's beautiful!"),
             ("MV IT'S BEAUTIFUL .mp3", "It's beautiful!"), ("MV THIS LOOKS EXCELLENT .mp3", "This looks excellent!"),
             ("MV WOW THIS 1 LOOKS BEAUTIFUL .mp3", "Wow, this one looks beautiful!")]
for name, text in MV_PRAISE:
    phrase(name, text)
MV_VOCALS = ["Let's choose a hairstyle!", "Pick a pretty eye colour!", "Now some lipstick!",
             "A little blush for my cheeks!", "Let's try some eye shadow!", "Long lashes, please!",
             "Something sparkly for my hair!"]
DV_VOCALS = ["A pretty hair accessory!", "Let's pick a necklace!", "Which dress shall I wear?", "Now the shoes!",
             "A cute little bag!", "Sparkly earrings!", "And a lovely skirt!"]
for i, text in enumerate(MV_VOCALS, start=1):
    phrase("MV_Vocal_%d.mp3" % i, text)
for i, text in enumerate(DV_VOCALS, start=1):
    phrase("DV_Vocal_%d.mp3" % i, text)
for i, text in enumerate(["My hair is so messy!", "Please help me comb my hair!", "Let's make my hair beautiful!",
                          "Oh no, my hair is all tangled!", "I want a new hairstyle!"], start=1):
    phrase("HS_StartVocal%d.mp3" % i, text)
for i, text in enumerate(["Wow!", "So pretty!", "Looking good!", "Nice combing!", "Keep going!", "Beautiful hair!",
                          "I love it!"], start=1):
    phrase("HS_Appr%d.mp3" % i, text)
phrase("HS_EndVocal1.mp3", "My hair looks amazing, thank you!")
phrase("HS_EndVocal2.mp3", "What a wonderful hairstyle!")
phrase("aaaa.mp3", "Aaah, lovely!", "Spoken: a happy sigh (played instead of a vocal heard already)")


def seq(name, label, segments, **kw):
    snd(name, "effect", label, recipe="sequence", segments=segments, **kw)


def tone(wave, freq=None, length=0.1, vol=0.8, **kw):
    s = {"wave": wave, "len": length, "vol": vol}
    if freq is not None:
        s["freq"] = freq
    s.update(kw)
    return s


def sweep(wave, a, b, length, vol=0.8, **kw):
    s = {"wave": wave, "from": a, "to": b, "len": length, "vol": vol}
    s.update(kw)
    return s


def rest(length):
    return {"wave": "sine", "freq": 100, "len": length, "vol": 0}


seq("Other button.mp3", "Effect: soft button blip", [sweep("sine", 700, 1100, 0.07), sweep("sine", 900, 1400, 0.08)])
seq("play button.mp3", "Effect: rising play chime",
    [tone("pluck", n, 0.09) for n in ("C5", "E5", "G5")] + [tone("pluck", "C6", 0.4)], reverb=40)
seq("Tap button.mp3", "Effect: tap", [tone("pluck", "G5", 0.14, 0.9)])
seq("MV_Tap_Button.mp3", "Effect: tap pop", [sweep("sine", 650, 1150, 0.09, 0.9)])
seq("HS_Tap_Button.mp3", "Effect: comb pick-up tap", [sweep("triangle", 800, 1200, 0.08, 0.9)])
seq("particle.mp3", "Effect: sparkle", [tone("pluck", n, 0.07) for n in ("C6", "E6", "G6")] + [tone("pluck", "C7", 0.3)],
    reverb=50)
seq("particle 1.mp3", "Effect: reward twinkle", [tone("pluck", "E6", 0.12), tone("pluck", "B6", 0.45)], reverb=50)
seq("particle 2.mp3", "Effect: phase complete fanfare",
    [tone("pluck", n, 0.11) for n in ("C5", "E5", "G5", "C6", "E6")] + [tone("pluck", "G6", 0.6)], reverb=60, tail=0.35)
seq("pimple remove.mp3", "Effect: pop", [sweep("sine", 900, 180, 0.09, 0.9), tone("whitenoise", None, 0.05, 0.4,
                                                                                band=[1500, 6000])])
seq("eyebrow hair pick.mp3", "Effect: snip snip",
    [tone("whitenoise", None, 0.035, 0.8, band=[3500, 9000]), rest(0.06), tone("whitenoise", None, 0.035, 0.8,
                                                                                   band=[3500, 9000])])
seq("HS_CombMove.mp3", "Effect: comb through hair",
    [x for i in range(8) for x in (tone("whitenoise", None, 0.02, 0.5, band=[2500 + i * 150, 8000]), rest(0.035))])
seq("HS_ChangeHair.mp3", "Effect: magic change", [sweep("sine", 600, 1800, 0.3, 0.6), tone("pluck", "E6", 0.1),
                                                  tone("pluck", "A6", 0.3)], reverb=50)
PANEL_NOTES = [("C5", "E5", "G5"), ("D5", "F#5", "A5"), ("E5", "G#5", "B5"), ("F5", "A5", "C6"), ("G5", "B5", "D6"),
               ("A5", "C#6", "E6"), ("C5", "E5", "G5", "C6", "E6", "G6"), ("B4", "D#5", "F#5")]
for i, notes in enumerate(PANEL_NOTES):
    last = 0.5 if i == 6 else 0.3
    segs = [tone("pluck", n, 0.08) for n in notes[:-1]] + [tone("pluck", notes[-1], last)]
    seq("MV_MainPanel_Sound%d.mp3" % i, "Effect: item chime %d" % i + (" (completion)" if i == 6 else ""), segs,
        reverb=45)


def noise(name, label, seconds, colour, band=None, tremolo=None, **kw):
    s = {"seconds": seconds, "colour": colour}
    if band:
        s["band"] = band
    if tremolo:
        s["tremolo"] = tremolo
    s.update(kw)
    snd(name, "effect", label, recipe="noise", **s)


noise("Shower.mp3", "Effect: shower water (loops)", 1.6, "pinknoise", [700, 7000], [11, 18], fadeIn=0.005, fadeOut=0.005)
noise("soap rub.mp3", "Effect: soap rubbing", 1.28, "pinknoise", [300, 2500], [6, 70])
noise("mask spred.mp3", "Effect: mask spreading", 1.02, "brownnoise", [150, 1800], [4, 60])
noise("towel.mp3", "Effect: towel rubbing", 0.7, "pinknoise", [400, 3500], [7, 80])
noise("spray.mp3", "Effect: spray", 0.3, "whitenoise", [3000, 9500], None, fadeOut=0.2)
noise("steam machine.mp3", "Effect: steamer hiss", 1.88, "pinknoise", [200, 5000], [3, 35], fadeIn=0.15, fadeOut=0.3)

snd("main screen.mp3", "music", "Music: title screen loop", recipe="music", bpm=112, bars=16, root="C4",
    progression=[0, 5, 3, 4])
snd("Level Screen.mp3", "music", "Music: activity selection loop", recipe="music", bpm=128, bars=16, root="F4",
    progression=[0, 3, 4, 0])

# ================================================================================================
# Hand-written data
# ================================================================================================



# --- per-screen groups ----------------------------------------------------------------------------
# Which screen uses each file of the pack (pictures, sounds, the hand-written files and the
# browser's font faces), so that a host can fetch first what the first screens draw. A
# file goes to the first group with a pattern (fnmatch) that matches its name; every file
# must match one (the generator refuses the manifest otherwise) and every pattern a file.
# "screens": the screens whose group it is (its own name unless GROUP_SCREENS says).
# "late" (LATE_GROUPS): sounds its screens play, fetched right after they start instead of
# before (only sounds: the audio can wait for a file, a picture cannot).
# "needs": the groups a screen of this group cannot be reached without (on every road to
# it), fetched before it. "perLanguage": the group's files are the title's words, fetched
# with the title only for the language shown (see LANGUAGE_TITLES), the rest later.
SPA_SOUNDS = ([n for n, _ in SPA_PRAISE] +
              ["I NEED SPA TREATMENT BEFORE THE PARTY.mp3", "EYE MASK.mp3", "Tap button.mp3", "pimple remove.mp3",
               "eyebrow hair pick.mp3", "Shower.mp3", "soap rub.mp3", "mask spred.mp3", "towel.mp3", "spray.mp3",
               "steam machine.mp3"])
ENGLISH_TITLE = ["back.png", "tovi.png", "Marebel.png", "Frond_nook.png"]
GROUPS = [
    ("title-words", "The title's words: a picture per language that has one, the English word pictures, the "
                    "font faces of the labels", [], list(TITLE_PICTURES.values()) + ENGLISH_TITLE + ["fonts/*"], True),
    ("title", "Splash and title screen", [],
     ["splash_corvanta.png", "Main_bgipad.png", "Play.png", "soundon.png", "soundoff.png", "micon.png", "micoff.png",
      "Multi.png", "Rosette.*", "Tap_on_number_particale.plist", "particle_star.png", "MultiLanguage.plist"], False),
    ("title-sounds", "The title's music, voice and button sounds: played once the title runs (a browser plays "
                     "sound only after a touch)", ["title"],
     ["TOVI MAREBEL FROND NOOK.mp3", "main screen.mp3", "play button.mp3", "Other button.mp3"], False),
    ("selection", "Activity selection", ["title", "title-sounds"],
     ["level_bgipad.png", "tree.png", "ipadbuidling.png", "back_btn.png", "Lvl*", "lvl*", "Open_Eyes.png",
      "Close_Eyes.png", "Play_btn_particale.plist", "particle.mp3", "particle_heart.png", "Level Screen.mp3"], False),
    ("activities", "What the four activities share: the toolbar, item panels, rewards, the shine of makeup and dress-up",
     ["title", "title-sounds", "selection"],
     ["Setting_*", "MainScreen_*", "scrollbar_*", "SubPanelClose.png", "MV_SubPanel*", "MV_Character.png",
      "MV_Tap_Button.mp3", "MV *.mp3", "MV_ToolCompleteParticle.plist", "PhaseCompleteParticle*.plist",
      "eventPartical1.plist", "shineparticles2.plist", "particle_spark.png", "particle_flower.png",
      "particle_confetti.png", "particle 1.mp3", "particle 2.mp3", "aaaa.mp3"], False),
    ("hair-styles", "Hair style selection", ["title", "title-sounds", "selection"], ["HL_*"], False),
    ("face-spa", "Face spa", ["title", "title-sounds", "selection", "activities"],
     ["spa_*", "panal_*", "move_*", "Mask*", "Eye_*", "L_Eye_*", "R_Eye_*", "White_Dot.png", "Head_Towel.png",
      "Indication2.png", "showerDumy.png", "pimplyeDumy.png", "MV_Eye_Animation.png", "particle_water.png",
      "particle_smoke.png", "particle_soft.png", "particle_bubble.png", "MiluSteam.plist", "Powder.plist",
      "Shiner.plist", "shower_view1_particle.plist", "pimpleParticle.plist"] + SPA_SOUNDS, False),
    ("makeup", "Makeup", ["title", "title-sounds", "selection", "activities"],
     ["MV_*", "MakeUpConfig.plist", "I WISH TO DO A NICE MAKE UP TODAY.mp3"], False),
    ("dress-up", "Dress-up", ["title", "title-sounds", "selection", "activities"],
     ["DV_*", "Dressup_*", "DRESSUP_*", "Done.png", "Share.png", "Level.png", "DressUpConfig.plist",
      "IT'S TIME TO GET READY FOR THE PARTY.mp3"], False),
    ("hair-styling", "Hair styling", ["title", "title-sounds", "selection", "activities", "hair-styles"],
     ["HS_*", "Arrow*.png", "BigComb.png", "Comb_HIdden.png", "Indication_Hand.png", "TouchHiddenPoint.png",
      "design_complete.plist"], False),
    ("language", "Language chooser (from the title): the flags, and every language's name in its own faces",
     ["title", "title-sounds", "title-words"],
     ["FlagNo_*", "LanguageName.plist", "Complete_PopupBg.png", "PopUp_*", "RoundBox.png"], False),
]
# Files the browser never loads (the desktop's icons): in no group.
GROUP_EXCLUDE = ["icon_*.png"]
# Device code -> the title's words in that language: its title picture, the English word
# pictures, or none (the labels: the faces the font tool finds for them).
ENGLISH_ID = 13


def language_titles():
    out = []
    for lid, lang in enumerate(LANGS):
        if lid in TITLE_PICTURES:
            files, labels = [TITLE_PICTURES[lid]], False
        elif lid == ENGLISH_ID:
            files, labels = list(ENGLISH_TITLE), False
        else:
            files, labels = [], True
        out.append({"code": lang[0].strip(), "id": lid, "files": files, "labels": labels})
    return out


# The screens whose group each is, where not the group's own name.
GROUP_SCREENS = {"title": ["splash", "title"], "title-sounds": ["title"], "activities": [], "title-words": []}
LATE_GROUPS = {"title-sounds"}


def groups_section():
    def group(n, l, needs, files, per):
        g = {"name": n, "label": l, "needs": needs, "files": files, "perLanguage": per}
        if n in GROUP_SCREENS:
            g["screens"] = GROUP_SCREENS[n]
        if n in LATE_GROUPS:
            g["late"] = True
        return g
    return {"groups": [group(*g) for g in GROUPS],
            "exclude": GROUP_EXCLUDE, "languages": language_titles()}


def plist(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<!-- Written by tools/assetgen/manifest_source.py from the positions the pictures are drawn for. -->\n'
            '<plist version="1.0">\n' + body + '</plist>\n')


def value(v, ind):
    pad = "\t" * ind
    if isinstance(v, bool):
        return pad + ("<true/>" if v else "<false/>") + "\n"
    if isinstance(v, dict):
        out = pad + "<dict>\n"
        for k, x in v.items():
            out += pad + "\t<key>" + escape(k) + "</key>\n" + value(x, ind + 1)
        return out + pad + "</dict>\n"
    if isinstance(v, list):
        out = pad + "<array>\n"
        for x in v:
            out += value(x, ind + 1)
        return out + pad + "</array>\n"
    if isinstance(v, float):
        return pad + "<real>%s</real>\n" % repr(v)
    if isinstance(v, int):
        return pad + "<integer>%d</integer>\n" % v
    return pad + "<string>" + escape(str(v)) + "</string>\n"


def point(p):
    # Configuration leaves are read as text: whole design units.
    return {"PositionX": str(int(round(p[0]))), "PositionY": str(int(round(p[1])))}


STRIP_KEY = "Main\x10PanelPosition"  # the key the makeup scene asks for, control byte included


def write(name, text):
    with open(os.path.join(ASSETS, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def makeup_config():
    labels = {}
    for c, (part, count, per_page, pos, null, size) in enumerate(MAKEUP):
        labels["Label%d" % c] = {"TotalObject": str(count), "AtATimeVisible": str(per_page), "Position": point(pos),
                                 "isNullAvailabel": null}
    root = {
        "MainLabel": {"TotalObject": str(len(MAKEUP)), "AtATimeVisible": "4", STRIP_KEY: point((384, 60)),
                      "NextButtonPosition": point((738, 120)), "PrevButtonPosition": point((30, 120))},
        "CharacterSetup": {k: point(v) for k, v in MAKEUP_CHAR.items()},
        "SubLabel": {"SubPanelPosition": point((650, 560)), "SubNextButtonPosition": point((680, 228)),
                     "SubPrevButtonPosition": point((680, 890)), "SubCloseButtonPosition": point((738, 852)),
                     "Labels": labels},
    }
    write("MakeUpConfig.plist", plist(value(root, 0)))


def dressup_config():
    labels = {}
    for c, (part, count, per_page, (pos, size), null, button_at) in enumerate(DRESS):
        labels["Label%d" % c] = {"TotalObject": str(count), "AtATimeVisible": str(per_page), "Position": point(pos),
                                 "isNullAvailabel": null, "ButtonPosition": point(button_at)}
    root = {
        "MainPanel": {"TotalObject": str(len(DRESS))},
        "CharacterSetup": {k: point(v) for k, v in DRESS_CHAR.items()},
        "SubPanel": {"SubPanelPosition": point((650, 540)), "SubNextButtonPosition": point((680, 200)),
                     "SubPrevButtonPosition": point((680, 880)), "SubCloseButtonPosition": point((738, 840)),
                     "Labels": labels},
    }
    write("DressUpConfig.plist", plist(value(root, 0)))


def language_files():
    write("LanguageName.plist", plist(value({"Name": [l[2] for l in LANGS], "LanguageCode": [l[1] for l in LANGS]}, 0)))
    write("MultiLanguage.plist", plist(value({"Tovi": [l[3] for l in LANGS], "Marebel": [l[4] for l in LANGS],
                                              "Frond Nook": [l[5] for l in LANGS]}, 0)))


# --- particle definitions -------------------------------------------------------------------------


def emitter(texture, max_particles, life, duration, angle=90.0, angle_var=180.0, speed=150.0, speed_var=40.0,
            gravity=(0.0, 0.0), size=(32.0, 8.0), size_var=8.0, start=(1, 1, 1, 1), start_var=(0, 0, 0, 0),
            finish=(1, 1, 1, 0), finish_var=(0, 0, 0, 0), source_var=(0.0, 0.0), life_var=0.2, spin=(0.0, 0.0),
            spin_var=0.0, blend=(770, 771), radial=0.0, tangential=0.0):
    d = {
        "configName": texture.replace(".png", ""), "emitterType": 0, "maxParticles": max_particles,
        "duration": float(duration), "particleLifespan": float(life), "particleLifespanVariance": float(life_var),
        "angle": float(angle), "angleVariance": float(angle_var), "speed": float(speed),
        "speedVariance": float(speed_var), "gravityx": float(gravity[0]), "gravityy": float(gravity[1]),
        "radialAcceleration": float(radial), "radialAccelVariance": 0.0, "tangentialAcceleration": float(tangential),
        "tangentialAccelVariance": 0.0, "sourcePositionx": 0.0, "sourcePositiony": 0.0,
        "sourcePositionVariancex": float(source_var[0]), "sourcePositionVariancey": float(source_var[1]),
        "startParticleSize": float(size[0]), "startParticleSizeVariance": float(size_var),
        "finishParticleSize": float(size[1]), "finishParticleSizeVariance": 0.0,
        "rotationStart": float(spin[0]), "rotationStartVariance": float(spin_var), "rotationEnd": float(spin[1]),
        "rotationEndVariance": float(spin_var),
        "maxRadius": 0.0, "maxRadiusVariance": 0.0, "minRadius": 0.0, "minRadiusVariance": 0.0,
        "rotatePerSecond": 0.0, "rotatePerSecondVariance": 0.0,
        "blendFuncSource": blend[0], "blendFuncDestination": blend[1],
        "textureFileName": texture, "textureImageData": "",
    }
    for prefix, vals in (("startColor", start), ("startColorVariance", start_var), ("finishColor", finish),
                         ("finishColorVariance", finish_var)):
        for comp, v in zip(("Red", "Green", "Blue", "Alpha"), vals):
            d[prefix + comp] = float(v)
    return d


def burst(count, life, d=0.1):
    """maxParticles for `count` particles emitted within d seconds (rate = max / life)."""
    return int(round(count * life / d))


PARTICLES = {
    # Title screen Play tap: a quick ring of stars.
    "Tap_on_number_particale.plist": emitter("particle_star.png", burst(40, 0.9), 0.9, 0.1, speed=260, speed_var=60,
                                             gravity=(0, -200), size=(40, 10), start=(1, 0.85, 0.3, 1),
                                             start_var=(0, 0.15, 0.3, 0), finish=(1, 0.4, 0.7, 0), spin=(0, 360),
                                             spin_var=90),
    # Activity tile and hair card tap: hearts and stars fountain.
    "Play_btn_particale.plist": emitter("particle_heart.png", burst(50, 1.2), 1.2, 0.15, angle=90, angle_var=60,
                                        speed=340, speed_var=90, gravity=(0, -420), size=(44, 16),
                                        start=(1, 0.45, 0.7, 1), start_var=(0, 0.3, 0.3, 0), finish=(1, 0.8, 0.9, 0),
                                        source_var=(30, 10)),
    # Spa steamer: soft white puffs rising from the nozzle (few and mid-sized: on a
    # software rasteriser every blended pixel costs).
    "MiluSteam.plist": emitter("particle_smoke.png", 36, 1.5, -1, angle=90, angle_var=14, speed=90, speed_var=25,
                               gravity=(0, 25), size=(44, 110), size_var=16, start=(1, 1, 1, 0.6),
                               finish=(1, 1, 1, 0), source_var=(8, 4), spin=(0, 90), spin_var=40),
    # Shower spray: drops flung down and to the left over the face, falling.
    "shower_view1_particle.plist": emitter("particle_water.png", 100, 0.8, -1, angle=240, angle_var=14, speed=300,
                                           speed_var=70, gravity=(0, -520), size=(24, 14), size_var=6,
                                           start=(0.8, 0.93, 1, 0.95), finish=(0.7, 0.88, 1, 0.3),
                                           source_var=(34, 10), life_var=0.1),
    # Cream: twinkles around the tube's nozzle.
    "Shiner.plist": emitter("particle_spark.png", 40, 0.8, -1, speed=70, speed_var=30, size=(34, 4), size_var=10,
                            start=(1, 1, 0.85, 1), start_var=(0, 0, 0.15, 0), finish=(1, 0.9, 1, 0),
                            source_var=(18, 10), spin=(0, 180), blend=(770, 1)),
    # Glow and powder: fine dust drifting down from the applier.
    "Powder.plist": emitter("particle_soft.png", 70, 1.2, -1, angle=270, angle_var=40, speed=50, speed_var=20,
                            gravity=(0, -60), size=(22, 6), size_var=6, start=(1, 0.86, 0.8, 0.75),
                            start_var=(0, 0.08, 0.1, 0.1), finish=(1, 0.95, 0.9, 0), source_var=(26, 10)),
    # Spa step reward: a burst of coloured stars.
    "eventPartical1.plist": emitter("particle_star.png", burst(60, 1.1), 1.1, 0.1, speed=300, speed_var=90,
                                    gravity=(0, -300), size=(42, 10), size_var=10, start=(1, 0.7, 0.3, 1),
                                    start_var=(0, 0.3, 0.5, 0), finish=(1, 0.4, 0.8, 0), spin=(0, 540), spin_var=120),
    # Activity complete: fireworks over the whole playfield for 2.5 s.
    "PhaseCompleteParticle.plist": emitter("particle_star.png", 420, 1.4, 2.5, speed=200, speed_var=80,
                                           gravity=(0, -140), size=(46, 8), size_var=14, start=(1, 0.6, 0.5, 1),
                                           start_var=(0, 0.4, 0.5, 0), finish=(1, 1, 0.6, 0), source_var=(300, 260),
                                           spin=(0, 360), spin_var=180, blend=(770, 1)),
    # Dress-up Done: confetti flung up and raining down.
    "PhaseCompleteParticle2.plist": emitter("particle_confetti.png", 300, 2.6, 3.0, angle=90, angle_var=50, speed=560,
                                            speed_var=160, gravity=(0, -420), size=(22, 18), size_var=6,
                                            start=(0.8, 0.5, 0.5, 1), start_var=(0.2, 0.5, 0.5, 0),
                                            finish=(1, 1, 1, 0.6), source_var=(200, 20), spin=(0, 900), spin_var=300),
    # Pimple pop: a small puff of bubbles.
    "pimpleParticle.plist": emitter("particle_bubble.png", burst(14, 0.5, 0.08), 0.5, 0.08, speed=120, speed_var=40,
                                    size=(22, 6), size_var=6, start=(1, 0.85, 0.9, 1), finish=(1, 1, 1, 0)),
    # Hair frame change: golden sparkles at the arrow.
    "design_complete.plist": emitter("particle_spark.png", burst(40, 0.9), 0.9, 0.1, speed=170, speed_var=60,
                                     size=(40, 6), size_var=10, start=(1, 0.9, 0.4, 1), start_var=(0, 0.1, 0.4, 0),
                                     finish=(1, 0.6, 0.9, 0), source_var=(20, 60), spin=(0, 180), blend=(770, 1)),
    # Makeup and dress-up background: slow twinkles all over the playfield.
    "shineparticles2.plist": emitter("particle_spark.png", 30, 2.0, -1, speed=6, speed_var=4, size=(26, 2), size_var=10,
                                     start=(1, 1, 1, 0.85), finish=(1, 0.9, 1, 0), source_var=(384, 512), life_var=0.8,
                                     spin=(0, 90), blend=(770, 1)),
    # An item lands on the girl: hearts and flowers.
    "MV_ToolCompleteParticle.plist": emitter("particle_flower.png", burst(36, 0.8), 0.8, 0.1, speed=190, speed_var=60,
                                             gravity=(0, -150), size=(34, 8), size_var=8, start=(1, 0.6, 0.85, 1),
                                             start_var=(0, 0.3, 0.15, 0), finish=(1, 1, 1, 0), spin=(0, 270),
                                             spin_var=90),
}


def particle_files():
    for name, d in PARTICLES.items():
        write(name, plist(value(d, 0)))


# --- the title screen girl skeleton -----------------------------------------------------------------
# Region (x, y, w, h) on Rosette.png and the world centre the atlas painter draws it around
# (tools/assetgen/atlas.cpp holds the same centres).
REGIONS = [("hair", 2, 2, 300, 420), ("body", 306, 2, 240, 340), ("head", 550, 2, 240, 260),
           ("arm_l", 794, 2, 60, 230), ("arm_r", 858, 2, 60, 230), ("leg_l", 922, 2, 60, 300),
           ("leg_r", 306, 346, 60, 300), ("blink", 550, 266, 180, 70)]
REGION_CENTRE = {"hair": (0, 727), "head": (0, 699), "blink": (0, 728), "body": (0, 470), "arm_l": (-78, 440),
                 "arm_r": (78, 440), "leg_l": (-32, 160), "leg_r": (32, 160)}
BONES = [("root", None, 0, 0), ("hips", "root", 0, 310), ("torso", "hips", 0, 0), ("neck", "torso", 0, 250),
         ("head", "neck", 0, 30), ("arm_l", "torso", -75, 235), ("arm_r", "torso", 75, 235),
         ("leg_l", "hips", -32, 0), ("leg_r", "hips", 32, 0)]
SLOTS = [("leg_l", "leg_l", "leg_l"), ("leg_r", "leg_r", "leg_r"), ("arm_l", "arm_l", "arm_l"),
         ("arm_r", "arm_r", "arm_r"), ("body", "torso", "body"), ("head", "head", "head"), ("blink", "head", None),
         ("hair", "head", "hair")]


def skeleton_files():
    world = {}
    for name, parent, x, y in BONES:
        px, py = world[parent] if parent else (0, 0)
        world[name] = (px + x, py + y)
    attachments = {}
    for slot, bone, att in SLOTS:
        region = att or "blink"
        cx, cy = REGION_CENTRE[region]
        bx, by = world[bone]
        size = next(r for r in REGIONS if r[0] == region)
        attachments[slot] = {region: {"x": cx - bx, "y": cy - by, "width": size[3], "height": size[4]}}
    ease = {"curve": 0.25, "c3": 0.75}
    skel = {
        "skeleton": {"hash": "rosette", "spine": "3.8.99", "x": -150, "y": 0, "width": 300, "height": 910,
                     "images": "./", "audio": ""},
        "bones": [dict({"name": n}, **({"parent": p} if p else {}), **({"x": x} if x else {}), **({"y": y} if y else {}))
                  for n, p, x, y in BONES],
        "slots": [dict({"name": s, "bone": b}, **({"attachment": a} if a else {})) for s, b, a in SLOTS],
        "skins": [{"name": "default", "attachments": attachments}],
        "animations": {
            "Idle_EB": {
                "bones": {
                    "torso": {"scale": [dict({"x": 1, "y": 1}, **ease), dict({"time": 1.5, "x": 1.0, "y": 1.035}, **ease),
                                        {"time": 3.0, "x": 1, "y": 1}]},
                    "hips": {"rotate": [dict({"angle": 0}, **ease), dict({"time": 1.5, "angle": -1.5}, **ease),
                                        {"time": 3.0, "angle": 0}]},
                    "head": {"rotate": [dict({"angle": 0}, **ease), dict({"time": 0.75, "angle": 3}, **ease),
                                        dict({"time": 2.25, "angle": -3}, **ease), {"time": 3.0, "angle": 0}],
                             "translate": [dict({"x": 0, "y": 0}, **ease), dict({"time": 1.5, "y": 4}, **ease),
                                           {"time": 3.0, "x": 0, "y": 0}]},
                    "arm_l": {"rotate": [dict({"angle": 0}, **ease), dict({"time": 1.5, "angle": -5}, **ease),
                                         {"time": 3.0, "angle": 0}]},
                    "arm_r": {"rotate": [dict({"angle": 0}, **ease), dict({"time": 1.5, "angle": 5}, **ease),
                                         {"time": 3.0, "angle": 0}]},
                },
                "slots": {"blink": {"attachment": [{"name": None}, {"time": 2.4, "name": "blink"},
                                                   {"time": 2.56, "name": None}, {"time": 3.0, "name": None}]}},
            }
        },
    }
    write("Rosette.json", json.dumps(skel, indent=1) + "\n")
    atlas = "\nRosette.png\nsize: 1024,1024\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    for name, x, y, w, h in REGIONS:
        atlas += ("%s\n  rotate: false\n  xy: %d, %d\n  size: %d, %d\n  orig: %d, %d\n  offset: 0, 0\n  index: -1\n"
                  % (name, x, y, w, h, w, h))
    write("Rosette.atlas", atlas)


def main():
    os.makedirs(ASSETS, exist_ok=True)
    names = [p["name"] for p in pictures] + [s["name"] for s in sounds]
    assert len(names) == len(set(names)), "a name is listed twice"
    manifest = {"format": 1,
                "about": "Every picture and sound of the asset pack; made by tools/assetgen, written by "
                         "tools/assetgen/manifest_source.py",
                "pictures": pictures, "sounds": sounds, **groups_section()}
    write("manifest.json", json.dumps(manifest, indent=1, ensure_ascii=False) + "\n")
    makeup_config()
    dressup_config()
    language_files()
    particle_files()
    skeleton_files()
    print("%d pictures, %d sounds, %d particle definitions" % (len(pictures), len(sounds), len(PARTICLES)))


if __name__ == "__main__":
    main()
