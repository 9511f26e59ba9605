# One-off writer of paths.tsv (kept for review); the data file is what the evaluation reads.
LIBS = []
def lib(name, folder, patches):
    LIBS.append((name, folder, patches))

S='strings'; SS='strings strings_short'; SL='strings strings_long'
lib("Albion ONE", "Instruments", [
 ("Strings Hi Longs", "strings strings_long strings_epic"), ("Strings Hi Shorts", "strings strings_short strings_epic"),
 ("Strings Lo Longs", "strings strings_long strings_epic"), ("Strings Lo Shorts", "strings strings_short strings_epic"),
 ("Brass Hi Longs", "brass brass_epic"), ("Brass Lo Longs", "brass brass_epic"), ("Brass Lo Shorts", "brass brass_epic"),
 ("Woodwinds Hi Longs", "woodwind woodwind_soft"), ("Woodwinds Shorts", "woodwind"),
 ("Darwin Percussion", "war_drums"), ("Stephenson's Steam Band", ""), ("Brunel Loops", "")])
lib("Spitfire Chamber Strings", "Instruments/Ensemble", [
 ("Violins 1 - Long", SL), ("Violins 1 - Spiccato", SS), ("Violins 1 - Pizzicato", SS), ("Violins 2 - Long CS", SL+" warm_strings"),
 ("Violins 2 - Tremolo", SL), ("Violas - Long", SL), ("Violas - Short Staccato", SS), ("Celli - Long CS", SL+" warm_strings"),
 ("Celli - Spiccato", SS), ("Basses - Long", SL), ("Basses - Pizzicato", SS), ("Ensemble - Long Con Sord", SL+" warm_strings"),
 ("Ensemble - Short Spiccato", SS)])
lib("Cinematic Studio Strings", "Instruments", [
 ("CSS Violins 1", SL+" strings_epic"), ("CSS Violins 2", SL), ("CSS Violas", SL), ("CSS Celli", SL), ("CSS Basses", SL),
 ("CSS Full Ensemble", SL+" strings_epic"), ("CSS Violins 1 Marcato", SS+" strings_epic"), ("CSS Celli Spiccato", SS)])
lib("Session Strings Pro 2", "Instruments", [
 ("Modern Ensemble", S+" strings_long"), ("Vintage Ensemble", S+" strings_long warm_strings"), ("Silky Violins", SL+" warm_strings"),
 ("Intimate Quartet", SL+" warm_strings"), ("Cinematic Stabs", SS+" strings_epic"), ("Staccato Ensemble", SS), ("Pizzicato Ensemble", SS)])
lib("Metropolis Ark 1", "Instruments/Strings", [
 ("Violins Low Octave Spiccato", SS+" strings_epic"), ("Celli and Basses Marcato", SS+" strings_epic"), ("Full Strings Sustain", SL+" strings_epic"),
 ("Horns a6 Sustain", "brass brass_epic"), ("Low Brass Marcato", "brass brass_epic"), ("Trumpets a6 Sforzando", "brass brass_epic"),
 ("Piccolo and Flutes Legato", "woodwind"), ("Epic Percussion Ensemble", "war_drums"), ("Choir Men Marcato", "male_voice choir_epic"),
 ("Choir Women Sustain", "female_voice choir_epic")])
lib("Berlin Strings", "Instruments/First Violins", [
 ("1st Violins Legato", SL), ("1st Violins Spiccato", SS), ("1st Violins Tremolo", SL), ("2nd Violins Sordino Legato", SL+" warm_strings"),
 ("Violas Pizzicato", SS), ("Violoncellos Legato", SL+" warm_strings"), ("Contrabasses Staccato", SS)])
lib("Adagio Violins", "Instruments", [
 ("Adagio Violins - Legato Warm", SL+" warm_strings"), ("Adagio Violins - Sustain Con Sord", SL+" warm_strings"),
 ("Adagio Violins - Spiccato", SS), ("Adagio Violins - Tremolo", SL)])
lib("Cinematic Strings 2", "Instruments", [
 ("Full Ensemble Legato", SL+" strings_epic"), ("Full Ensemble Staccato", SS+" strings_epic"), ("Violins Runs", S), ("Cellos Sustain", SL)])
lib("Spitfire Symphonic Brass", "Instruments/Horns", [
 ("Horns a4 Long", "brass brass_epic"), ("Horns a4 Marcato", "brass brass_epic"), ("Horn Solo Legato", "brass"),
 ("Trumpets a3 Long", "brass brass_epic"), ("Trombones a3 Staccato", "brass brass_epic"), ("Tuba Long", "brass"),
 ("Cimbasso Long", "brass brass_epic"), ("Bass Trombones a2 Rips", "brass brass_epic")])
lib("CineBrass Core", "Instruments", [
 ("Horns Ensemble Sustain", "brass brass_epic"), ("Trumpet Ensemble Staccato", "brass brass_epic"), ("Low Brass Ensemble", "brass brass_epic"),
 ("Full Brass Ensemble Marcato", "brass brass_epic"), ("Trombone Solo Legato", "brass")])
lib("Berlin Brass", "Instruments/Horns", [
 ("Horns a4 Legato", "brass brass_epic"), ("Horns a4 Swells", "brass brass_epic"), ("Trumpet 1 Legato", "brass"), ("Tenor Trombone 1 Staccato", "brass"),
 ("Tuba Legato", "brass")])
lib("Session Horns Pro", "Instruments/Single Instruments", [
 ("Trumpet", "brass"), ("Trombone", "brass"), ("Tenor Sax", "woodwind"), ("Alto Sax", "woodwind"), ("Baritone Sax", "woodwind"),
 ("Flugelhorn", "brass"), ("Horn Section", "brass")])
lib("Berlin Woodwinds", "Instruments/Flutes", [
 ("Flute 1 Legato", "woodwind woodwind_soft"), ("Flute 1 Staccato", "woodwind"), ("Alto Flute Legato", "woodwind woodwind_soft"),
 ("Oboe 1 Legato", "woodwind woodwind_soft"), ("English Horn Legato", "woodwind woodwind_soft"), ("Clarinet 1 Legato", "woodwind woodwind_soft"),
 ("Bass Clarinet Staccato", "woodwind"), ("Bassoon 1 Legato", "woodwind woodwind_soft"), ("Contrabassoon Sustain", "woodwind")])
lib("Claire Flute", "Instruments", [
 ("Claire Flute - Legato", "woodwind woodwind_soft"), ("Claire Flute - Sustain Vibrato", "woodwind woodwind_soft"), ("Claire Flute - Staccato", "woodwind"),
 ("Claire Flute - Trills", "woodwind"), ("Claire Flute - Flutter", "woodwind"), ("Claire Flute - Runs", "woodwind")])
lib("Claire Oboe", "Instruments", [
 ("Claire Oboe - Legato", "woodwind woodwind_soft"), ("Claire Oboe - Sustain", "woodwind woodwind_soft"), ("Claire Oboe - Staccato", "woodwind"),
 ("Claire Oboe - Marcato", "woodwind"), ("Claire Oboe - Trills", "woodwind")])
lib("Spitfire Symphonic Woodwinds", "Instruments/Ensemble", [
 ("Flutes a3 Long", "woodwind woodwind_soft"), ("Clarinets a3 Long", "woodwind woodwind_soft"), ("Oboes a3 Short", "woodwind"),
 ("Bassoons a3 Long", "woodwind woodwind_soft"), ("Piccolo Short", "woodwind")])
# pianos
lib("The Grandeur", "Instruments", [("The Grandeur", "piano piano_bright"), ("The Grandeur - Intimate", "piano piano_warm"),
 ("The Grandeur - Bright", "piano piano_bright"), ("The Grandeur - Felt", "piano piano_warm piano_cinematic")])
lib("The Gentleman", "Instruments", [("The Gentleman", "piano piano_warm"), ("The Gentleman - Soft", "piano piano_warm piano_cinematic")])
lib("The Maverick", "Instruments", [("The Maverick", "piano piano_bright"), ("The Maverick - Dark", "piano")])
lib("The Giant", "Instruments", [("The Giant", "piano piano_bright piano_cinematic"), ("The Giant - Hard", "piano piano_bright"),
 ("The Giant - Vibrant", "piano piano_cinematic piano_ambient")])
lib("Noire", "Instruments", [("Noire - Pure", "piano piano_warm piano_cinematic"), ("Noire - Felt", "piano piano_warm piano_cinematic piano_ambient"),
 ("Noire - Particles", "piano piano_ambient piano_cinematic")])
lib("Una Corda", "Instruments", [("Una Corda - Pure", "piano piano_warm"), ("Una Corda - Felt", "piano piano_warm piano_ambient piano_cinematic"),
 ("Una Corda - Cotton", "piano piano_warm piano_ambient")])
lib("Alicia's Keys", "Instruments", [("Alicia's Keys", "piano piano_bright"), ("Alicia's Keys - Soft", "piano piano_warm")])
lib("Soundiron Emotional Piano", "Instruments", [("Emotional Piano Felt", "piano piano_warm piano_cinematic"), ("Emotional Piano Bright", "piano piano_bright"),
 ("Emotional Piano Pad", "piano piano_ambient")])
lib("Felt Piano Collection", "Instruments", [("Felt Upright Close", "piano piano_warm piano_ambient"), ("Felt Upright Room", "piano piano_warm piano_ambient")])
lib("Keys of Steinway", "Instruments", [("Steinway D Concert", "piano piano_bright"), ("Steinway D Studio", "piano piano_bright"), ("Steinway D Ambient", "piano piano_ambient")])
lib("Vintage Organs", "Instruments", [("B3 Full Drawbars", ""), ("Farfisa Combo", ""), ("Church Organ Tutti", "")])
lib("Scarbee Mark I", "Instruments", [("Scarbee Mark I", ""), ("Scarbee Mark I - Tremolo", "")])
# guitars
lib("Shreddage 3 Stratus", "Instruments", [("Stratus Rhythm DI", "guitar_dist"), ("Stratus Lead DI", "guitar_dist"),
 ("Stratus Palm Mute Chugs", "guitar_dist"), ("Stratus Power Chords", "guitar_dist"), ("Stratus Clean Picked", "guitar_clean")])
lib("Shreddage 3 Hydra", "Instruments", [("Hydra Rhythm", "guitar_dist"), ("Hydra Lead", "guitar_dist"), ("Hydra Octaves", "guitar_dist"),
 ("Hydra Harmonics", "guitar_dist")])
lib("Shreddage 3 Serpent", "Instruments", [("Serpent 7 String Rhythm", "guitar_dist"), ("Serpent Djent Chugs", "guitar_dist"), ("Serpent Lead", "guitar_dist")])
lib("Electric Sunburst", "Instruments", [("Electric Sunburst", "guitar_dist guitar_clean"), ("Electric Sunburst Deluxe - Riffs", "guitar_dist"),
 ("Electric Sunburst - Clean Strums", "guitar_clean")])
lib("Electric Mint", "Instruments", [("Electric Mint", "guitar_clean"), ("Electric Mint - Muted", "guitar_clean")])
lib("Strummed Acoustic 2", "Instruments", [("Strummed Acoustic 2 - Dreadnought", "guitar_acoustic"), ("Strummed Acoustic 2 - Parlour", "guitar_acoustic"),
 ("Strummed Acoustic 2 - 12 String", "guitar_acoustic")])
lib("Picked Acoustic", "Instruments", [("Picked Acoustic", "guitar_acoustic"), ("Picked Acoustic - Fingerpicked", "guitar_acoustic")])
lib("Evolution Jazzmaster", "Instruments", [("Jazzmaster Clean Neck", "guitar_clean"), ("Jazzmaster Clean Bridge", "guitar_clean"),
 ("Jazzmaster Overdrive", "guitar_dist")])
lib("Orange Tree Evolution Steel Strings", "Instruments", [("Steel String Fingerstyle", "guitar_acoustic"), ("Steel String Strums", "guitar_acoustic")])
lib("Nylon Spanish Guitar", "Instruments", [("Nylon Sustain", "guitar_acoustic"), ("Nylon Harmonics", "guitar_acoustic")])
lib("Scarbee Pre-Bass", "Instruments", [("Pre-Bass Fingered", ""), ("Pre-Bass Picked", "")])
lib("Rock Bass SR5", "Instruments", [("SR5 Rock Bass Finger", ""), ("SR5 Rock Bass Pick", "")])
# drums
lib("Abbey Road 60s Drummer", "Instruments", [("Early Kit", "drumkit drumkit_pop"), ("Late Kit", "drumkit drumkit_pop"), ("Early Kit - Brushes", "drumkit")])
lib("Abbey Road Modern Drummer", "Instruments", [("Modern Kit", "drumkit drumkit_pop"), ("Modern Kit - Punchy", "drumkit drumkit_pop")])
lib("Studio Drummer", "Instruments", [("Stadium Kit", "drumkit drumkit_pop"), ("Session Kit", "drumkit drumkit_pop"), ("Garage Kit", "drumkit drumkit_pop"),
 ("Session Kit - Brushes", "drumkit")])
lib("Mixwave Tomas Haake", "Instruments", [("Haake Kit", "drumkit"), ("Haake Kit - Toms", "drumkit")])
lib("Jazz Drums Brushed", "Instruments", [("Jazz Kit Brushes", "drumkit"), ("Jazz Kit Sticks", "drumkit")])
lib("Pop Drums Collection", "Instruments", [("Pop Snare Kit", "drumkit drumkit_pop"), ("Pop Kit Dry", "drumkit drumkit_pop"), ("Pop Kit Room", "drumkit drumkit_pop")])
lib("Drums of War 1", "Instruments", [("Taiko Ensemble", "war_drums taiko"), ("Big Drum Ensemble", "war_drums"), ("Surdo Ensemble", "war_drums"),
 ("Low Drums Hits", "war_drums")])
lib("True Strike 1", "Instruments", [("Taikos Ensemble", "war_drums taiko"), ("Big Drums Ensemble", "war_drums"), ("Gran Cassa Hits", "war_drums"),
 ("Piatti Ensemble", "")])
lib("Spitfire HZ Percussion", "Instruments", [("Taiko Ensemble Hits", "war_drums taiko"), ("Surdo Ensemble", "war_drums"), ("Timpani Ensemble", "war_drums"),
 ("Toms Ensemble", "war_drums"), ("Odaiko Solo", "war_drums taiko")])
lib("Action Strikes", "Instruments", [("Action Strikes - Ensembles", "war_drums"), ("Action Strikes - Hybrid", "war_drums"),
 ("Action Strikes - Low Drums", "war_drums")])
lib("Damage", "Instruments/Kits", [("Big Epic Kit", "war_drums"), ("Cinematic Ensemble Kit", "war_drums"), ("Loops - Industrial", "")])
lib("Apocalypse Percussion Ensemble", "Instruments", [("Ensemble Drums", "war_drums"), ("Taiko Ensemble", "war_drums taiko"), ("Ensemble Hits", "war_drums")])
lib("Taiko Drums Japan", "Instruments", [("Odaiko", "war_drums taiko"), ("Shime Daiko", "taiko"), ("Nagado Daiko", "war_drums taiko")])
lib("Orchestral Percussion Basics", "Instruments", [("Glockenspiel", ""), ("Xylophone", ""), ("Timpani", "war_drums"), ("Snare Drum Roll", ""),
 ("Marimba", ""), ("Triangle", "")])
# voices
lib("Requiem Pro", "Instruments/Men", [("Requiem Men - Sustains", "male_voice choir_epic"), ("Requiem Men - Staccato", "male_voice choir_epic"),
 ("Requiem Women - Sustains", "female_voice choir_epic"), ("Requiem Women - Marcato", "female_voice choir_epic"),
 ("Requiem Boys - Sustains", "choir_epic"), ("Requiem Full Choir - Sustains", "choir_epic")])
lib("Olympus Elements", "Instruments", [("Olympus Elements Sopranos", "female_voice choir_epic"), ("Olympus Elements Altos", "female_voice choir_epic"),
 ("Olympus Elements Tenors", "male_voice choir_epic"), ("Olympus Elements Basses", "male_voice choir_epic"), ("Olympus Elements Full Choir", "choir_epic")])
lib("Voices of Rapture", "Instruments", [("The Soprano - Sustains", "female_voice"), ("The Alto - Sustains", "female_voice"),
 ("The Tenor - Sustains", "male_voice"), ("The Bass - Sustains", "male_voice"), ("The Soprano - Phrases", "female_voice")])
lib("Storm Choir 1", "Instruments", [("Storm Choir Full", "choir_epic"), ("Storm Choir Men", "male_voice choir_epic"), ("Storm Choir Women", "female_voice choir_epic")])
lib("Wotan Male Choir", "Instruments", [("Wotan Full", "male_voice choir_epic"), ("Wotan Tenors", "male_voice choir_epic"), ("Wotan Basses", "male_voice choir_epic")])
lib("Freyja Female Choir", "Instruments", [("Freyja Full", "female_voice choir_epic"), ("Freyja Sopranos", "female_voice choir_epic"),
 ("Freyja Altos", "female_voice choir_epic")])
lib("Mercury Boys Choir", "Instruments", [("Mercury Boys Sustain", ""), ("Mercury Boys Staccato", "")])
lib("Voxos", "Instruments", [("Voxos Full Choir Sustain", "choir_epic"), ("Voxos Men Staccato", "male_voice choir_epic"),
 ("Voxos Women Legato", "female_voice choir_epic"), ("Voxos Dies Irae Phrases", "choir_epic")])
lib("Vocalise 2", "Instruments", [("Vocalise Female Sustains", "female_voice"), ("Vocalise Female Phrases", "female_voice"), ("Vocalise Choir Pads", "")])
lib("Ethera Gold", "Instruments", [("Ethera Soundscapes", "female_voice"), ("Ethera Vocal Phrases", "female_voice"), ("Ethera Chant", "female_voice")])
lib("Soloists Collection", "Instruments", [("Mezzo Soprano Solo Legato", "female_voice"), ("Tenor Solo Legato", "male_voice"),
 ("Baritone Solo Sustain", "male_voice"), ("Bass Voice Solo Sustain", "male_voice"), ("Countertenor Solo", "male_voice")])
lib("Mysteria", "Instruments", [("Mysteria Cinematic Choir", "choir_epic"), ("Mysteria Textures", "")])
# ethnic
lib("Ethno World 6", "Instruments/Asia", [("Guzheng Plucked", "guzheng"), ("Guzheng Tremolo", "guzheng"), ("Erhu Legato", "erhu"), ("Erhu Sustain", "erhu"),
 ("Pipa Plucked", "pipa"), ("Pipa Tremolo", "pipa"), ("Dizi Legato", "dizi"), ("Xiao Sustain", ""), ("Guqin Harmonics", "guqin"),
 ("Koto Plucked", ""), ("Shakuhachi", ""), ("Sitar", ""), ("Tabla", ""), ("Duduk", "")])
lib("Silk Road Chinese Instruments", "Instruments", [("Zheng 21 Strings", "guzheng"), ("Zheng Glissandi", "guzheng"), ("Qin Solo", "guqin"),
 ("Chinese Lute Pipa", "pipa"), ("Huqin Erhu Solo", "erhu"), ("Bamboo Flute Dizi", "dizi"), ("Bawu Flute", "")])
lib("Kong Guqin", "Instruments", [("Guqin Open Strings", "guqin"), ("Guqin Slides", "guqin")])
lib("Chinese Zither Guzheng", "Instruments", [("Gu Zheng Sustain", "guzheng"), ("Gu Zheng Rolls", "guzheng")])
lib("Koto Nation", "Instruments", [("Koto 13", ""), ("Bass Koto", "")])
lib("Arabic Oud", "Instruments", [("Oud Plucked", ""), ("Oud Tremolo", "")])
# synths
lib("Analog Dreams", "Instruments", [("Warm Analog Pad", "synth_pad"), ("Dreamy Bells", "synth_dreamy"), ("Saw Lead", "synth_lead"), ("Pluck Sequence", ""),
 ("Evolving Pad", "synth_pad synth_dreamy")])
lib("Retro Machines MK2", "Instruments", [("Juno Strings", "synth_pad"), ("Minimoog Lead", "synth_lead"), ("Prophet Pad", "synth_pad"), ("OB-X Brass", ""),
 ("Mono Lead Square", "synth_lead")])
lib("Hybrid Keys", "Instruments", [("Glass Keys Shimmer", "synth_dreamy"), ("Ethereal Keys", "synth_dreamy")])
lib("Signal", "Instruments", [("Pulsing Pads", "synth_pad"), ("Rhythmic Leads", "synth_lead"), ("Dream Sequence", "synth_dreamy")])
lib("Exhale", "Instruments", [("Exhale Vocal Pads", "synth_pad"), ("Exhale Dreamy Loops", "synth_dreamy")])
lib("Analog Strings", "Instruments", [("Analog Strings Pad", "synth_pad"), ("Analog Strings Arp", "")])
lib("Synthwave Essentials", "Instruments", [("Synthwave Lead", "synth_lead"), ("Synthwave Pad", "synth_pad synth_dreamy"), ("Synthwave Bass", "")])
lib("Celestial Textures", "Instruments", [("Celestial Shimmer", "synth_dreamy synth_pad"), ("Heavenly Drone", "synth_pad synth_dreamy")])
# fx
lib("Rise & Hit", "Instruments", [("Risers Cinematic", "fx_transition"), ("Hits Low Boom", "fx_sub_impact"), ("Whooshes", "fx_transition"),
 ("Sub Drops", "fx_sub_impact"), ("Reverse Swells", "fx_transition")])
lib("Gravity", "Instruments/Hits", [("Hits - Sub Booms", "fx_sub_impact"), ("Hits - Trailer Impacts", "fx_sub_impact"), ("Risers - Tension", "fx_transition"),
 ("Whooshes - Designed", "fx_transition"), ("Pads - Atmospheric", "synth_pad")])
lib("Thrill", "Instruments", [("Thrill Clusters", ""), ("Thrill Braams", "fx_sub_impact"), ("Thrill Risers", "fx_transition")])
lib("Sci-Fi Designer", "Instruments", [("Alien Atmospheres", "fx_scifi"), ("Laser Zaps", "fx_scifi"), ("Robot Voices", "fx_scifi"), ("Space Drones", "fx_scifi")])
lib("Cyberpunk FX", "Instruments", [("Glitch Hits", "fx_scifi"), ("Cyber Transitions", "fx_scifi fx_transition"), ("Mechanical Loops", "fx_scifi")])
lib("Cinematic Transitions", "Instruments", [("Swooshes Fast", "fx_transition"), ("Uplifters", "fx_transition"), ("Downlifters", "fx_transition"),
 ("Pass By Whoosh", "fx_transition")])
lib("Low End Impacts", "Instruments", [("Sub Boom Deep", "fx_sub_impact"), ("Low Hits Cinematic", "fx_sub_impact"), ("Slams", "fx_sub_impact")])
# misc distractors
lib("Menu Sounds UI", "Instruments", [("Menu Click", ""), ("Menu Select", ""), ("Mental Glitch", "fx_scifi")])
lib("Kinetic Metal", "Instruments", [("Metal Hits", ""), ("Metal Textures", ""), ("Metal Pads", "")])
lib("Harp Collection", "Instruments", [("Concert Harp", ""), ("Harp Glissando", "")])
lib("Celeste and Bells", "Instruments", [("Celesta", ""), ("Tubular Bells", ""), ("Music Box", "")])
lib("Ukulele Sunny", "Instruments", [("Ukulele Strums", ""), ("Ukulele Picked", "")])
lib("Accordion Paris", "Instruments", [("Accordion Musette", ""), ("Bandoneon", "")])
lib("Lo-Fi Keys", "Instruments", [("Lofi Rhodes", ""), ("Tape Piano", "piano piano_warm")])
lib("Trap Essentials", "Instruments", [("808 Bass", ""), ("Trap Hats", ""), ("Trap Kit", "")])
lib("Bass Guitar Deluxe", "Instruments", [("Fretless Bass", ""), ("Slap Bass", "")])
lib("Cello Soloist", "Instruments", [("Solo Cello Legato", SL+" warm_strings"), ("Solo Cello Spiccato", SS)])
lib("Violin Soloist", "Instruments", [("Solo Violin Legato", SL), ("Solo Violin Pizzicato", SS)])
lib("Hollywood Orchestra Sketch", "Instruments", [("Full Orchestra Tutti", ""), ("Strings and Brass Hits", "strings_epic brass_epic"),
 ("Epic Strings Ostinato", SS+" strings_epic"), ("Epic Brass Swells", "brass brass_epic")])

# second batch
lib("Symphony Series String Ensemble", "Instruments", [("Ensemble Sustain", "strings strings_long"), ("Ensemble Staccato", "strings strings_short"),
 ("Ensemble Pizzicato", "strings strings_short"), ("Ensemble Tremolo", "strings strings_long"), ("Ensemble Legato Warm", "strings strings_long warm_strings"),
 ("Violins Sustain", "strings strings_long"), ("Violas Sustain", "strings strings_long"), ("Cellos Sustain", "strings strings_long"),
 ("Basses Sustain", "strings strings_long")])
lib("Symphony Series Brass Ensemble", "Instruments", [("Horns Sustain", "brass"), ("Horns Staccato", "brass"), ("Trumpets Sustain", "brass"),
 ("Trombones Sustain", "brass"), ("Full Ensemble Marcato", "brass brass_epic"), ("Low Brass Sforzando", "brass brass_epic")])
lib("Symphony Series Woodwind Ensemble", "Instruments", [("Flutes Legato", "woodwind woodwind_soft"), ("Oboes Legato", "woodwind woodwind_soft"),
 ("Clarinets Legato", "woodwind woodwind_soft"), ("Bassoons Staccato", "woodwind"), ("Woodwind Ensemble Sustain", "woodwind woodwind_soft")])
lib("Tokyo Scoring Strings", "Instruments", [("TSS Violins 1 Legato", "strings strings_long"), ("TSS Violins 1 Spiccato", "strings strings_short"),
 ("TSS Violas Pizzicato", "strings strings_short"), ("TSS Celli Legato", "strings strings_long warm_strings"), ("TSS Basses Staccato", "strings strings_short")])
lib("LA Scoring Strings 3", "Instruments", [("1st Violins Sustain", "strings strings_long"), ("1st Violins Sautille", "strings strings_short"),
 ("Violas Con Sord", "strings strings_long warm_strings"), ("Celli Marcato", "strings strings_short strings_epic"), ("Basses Col Legno", "strings strings_short")])
lib("Spitfire Symphonic Strings", "Instruments/Ensemble", [("Violins 1 - Long", "strings strings_long"), ("Violins 1 - Short Spiccato", "strings strings_short"),
 ("Celli - Long Flautando", "strings strings_long warm_strings"), ("Basses - Short Pizzicato", "strings strings_short"), ("Ensemble - Long Tremolo", "strings strings_long")])
lib("Agitato Grandiose Ostinato Strings", "Instruments", [("Agitato Full Ensemble Ostinato", "strings strings_short strings_epic"),
 ("Agitato Violins Ostinato", "strings strings_short strings_epic"), ("Agitato Basses Ostinato", "strings strings_short strings_epic")])
lib("Spitfire Chamber Choir", "Instruments", [("Sopranos Long Ah", "female_voice"), ("Altos Long Oo", "female_voice"), ("Tenors Long Ah", "male_voice"),
 ("Basses Long Oo", "male_voice"), ("Full Choir Long Ah", "")])
lib("Rhodope 2", "Instruments", [("Rhodope Female Ensemble", "female_voice"), ("Rhodope Solo Female", "female_voice"), ("Rhodope Phrases", "female_voice")])
lib("Dominus Choir", "Instruments", [("Dominus Full Men Choir Sustain", "male_voice choir_epic"), ("Dominus Tenors Latin Phrases", "male_voice choir_epic"),
 ("Dominus Basses Staccato", "male_voice choir_epic")])
lib("Soprano Soloist", "Instruments", [("Soprano Legato Ah", "female_voice"), ("Soprano Sustain Oo", "female_voice"), ("Soprano Phrases", "female_voice")])
lib("Epic Choir Collection", "Instruments", [("Epic Choir Hits", "choir_epic"), ("Epic Choir Sustains", "choir_epic"), ("Epic Choir Staccato Chants", "choir_epic")])
lib("Session Guitarist Electric Vintage", "Instruments", [("Electric Vintage Clean", "guitar_clean"), ("Electric Vintage Crunch", "guitar_dist"),
 ("Electric Vintage Lead", "guitar_dist")])
lib("Heavy Metal Guitar", "Instruments", [("High Gain Rhythm", "guitar_dist"), ("High Gain Lead", "guitar_dist"), ("Amp Feedback", "guitar_dist")])
lib("Riffer Rock Guitar", "Instruments", [("Rock Guitar Riffs", "guitar_dist"), ("Rock Guitar Power Chords", "guitar_dist"), ("Rock Guitar Clean", "guitar_clean")])
lib("Acoustic Guitar Collection", "Instruments", [("Acoustic Steel Strums", "guitar_acoustic"), ("Acoustic Nylon Picked", "guitar_acoustic"),
 ("Acoustic 12 String", "guitar_acoustic")])
lib("Funk Guitarist", "Instruments", [("Funk Clean Strat", "guitar_clean"), ("Funk Wah Riffs", "guitar_clean")])
lib("Studio Drummer Plus", "Instruments", [("Rock Kit Drums", "drumkit drumkit_pop"), ("Funk Kit", "drumkit drumkit_pop"), ("Hi-Hat Open", "drumkit"),
 ("Snare Ghost Notes", "drumkit")])
lib("Epic Drums Ensemble", "Instruments", [("Epic Drums Ensemble Low", "war_drums"), ("Epic Drums Ensemble High", "war_drums"),
 ("Epic Drums Taikos", "war_drums taiko")])
lib("Cinematic Percussion", "Instruments", [("Cinematic Percussion Ensemble", "war_drums"), ("Cinematic Toms Ensemble", "war_drums"),
 ("Cinematic Cymbal Swells", "fx_transition")])
lib("World Percussion", "Instruments", [("Djembe", ""), ("Darbuka", ""), ("Cajon", ""), ("Frame Drum", "")])
lib("Erhu Master", "Instruments", [("Erhu Legato Expressive", "erhu"), ("Erhu Staccato", "erhu"), ("Erhu Slides", "erhu")])
lib("Pipa Virtuoso", "Instruments", [("Pipa Plucked Sustain", "pipa"), ("Pipa Lunzhi Tremolo", "pipa")])
lib("Chinese Flutes", "Instruments", [("Dizi Soprano Legato", "dizi"), ("Dizi Alto Ornaments", "dizi"), ("Xiao Legato", "")])
lib("Yangqin Dulcimer", "Instruments", [("Yangqin Hammered", ""), ("Yangqin Tremolo", "")])
lib("Dream Synth Pads", "Instruments", [("Dream Pad Wide", "synth_pad synth_dreamy"), ("Shimmer Pad", "synth_pad synth_dreamy"),
 ("Glassy Atmosphere", "synth_pad synth_dreamy")])
lib("Lead Synth Arsenal", "Instruments", [("Supersaw Lead", "synth_lead"), ("Square Lead Mono", "synth_lead"), ("Sync Lead", "synth_lead")])
lib("Moog Modular Collection", "Instruments", [("Modular Bass", ""), ("Modular Lead", "synth_lead"), ("Modular Sequence", "")])
lib("Ambient Textures", "Instruments", [("Evolving Soundscape", "synth_pad"), ("Drone Dark", "synth_pad"), ("Airy Texture", "synth_dreamy")])
lib("Trailer FX Toolkit", "Instruments", [("Trailer Hits", "fx_sub_impact"), ("Trailer Braams", "fx_sub_impact"), ("Trailer Risers", "fx_transition"),
 ("Trailer Whooshes", "fx_transition"), ("Trailer Sub Drops", "fx_sub_impact")])
lib("Future Tech Sounds", "Instruments", [("Futuristic Interface", "fx_scifi"), ("Computer Beeps", "fx_scifi"), ("Android Voices", "fx_scifi")])
lib("Sound Design Toolkit", "Instruments", [("Designed Impacts", "fx_sub_impact"), ("Designed Swells", "fx_transition"), ("Reversed Textures", "")])
lib("Felt Grand", "Instruments", [("Felt Grand Soft", "piano piano_warm piano_cinematic"), ("Felt Grand Intimate", "piano piano_warm"),
 ("Felt Grand Ambient", "piano piano_ambient")])
lib("Concert Grand Collection", "Instruments", [("Bosendorfer Imperial", "piano piano_bright"), ("Yamaha C7 Pop", "piano piano_bright"),
 ("Fazioli F278", "piano piano_bright")])
lib("Upright Piano Vintage", "Instruments", [("Upright Honky Tonk", "piano"), ("Upright Soft Felt", "piano piano_warm")])
lib("Piano Atmospheres", "Instruments", [("Piano Pad Ambient", "piano piano_ambient"), ("Reverse Piano Textures", "piano piano_ambient"),
 ("Piano Cinematic Drones", "piano piano_ambient piano_cinematic")])
lib("Brass Legends", "Instruments", [("Epic Horns Ensemble", "brass brass_epic"), ("Trombone Ensemble Blasts", "brass brass_epic"), ("Tuba Solo", "brass")])
lib("Woodwind Soloists", "Instruments", [("Flute Solo Legato Soft", "woodwind woodwind_soft"), ("Clarinet Solo Legato", "woodwind woodwind_soft"),
 ("Bassoon Solo Staccato", "woodwind")])
lib("Recorder Consort", "Instruments", [("Soprano Recorder", "woodwind"), ("Alto Recorder", "woodwind"), ("Tenor Recorder", "woodwind")])
lib("Baritone Guitar", "Instruments", [("Baritone Clean", "guitar_clean"), ("Baritone Drive", "guitar_dist")])

rows = []
for name, folder, patches in LIBS:
    for patch, tags in patches:
        path = "D:\\Kontakt Libraries\\" + name + "\\" + folder.replace("/", "\\") + "\\" + patch + ".nki"
        rows.append(path + "\t" + tags)
with open("paths.tsv", "w", encoding="utf-8") as f:
    f.write("# path<TAB>labels (what the patch is, written with the path)\n")
    for r in rows: f.write(r + "\n")
print(len(rows), len(LIBS))
