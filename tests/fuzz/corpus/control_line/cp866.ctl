.CIDSTRING=НОМЕР
SHELLEXE=  Кворвекс  
ANSWERFLAG=данные
