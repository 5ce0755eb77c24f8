[playlist]
File1=D:\Music\01 Señor.flac
Title1=Señor
Length1=201
File2=http://radio.example/live
Title2=Radio
NumberOfEntries=2
Version=2
